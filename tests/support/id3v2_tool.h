// Reading what `id3v2 -l` lists for an ID3v1 tag.
#pragma once

#include <string>

namespace test {

// A value of `id3v2 -l`: the text after the label, to the given width or a comma
// or the line's end, trimmed ("<missing LABEL>" when the label is not there).
inline std::string id3v2_listed(const std::string& out, const std::string& label,
                                size_t width = std::string::npos) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return "<missing " + label + ">";
    std::string v = out.substr(at + label.size(), width);
    v = v.substr(0, v.find_first_of(",\n"));
    return v.substr(0, v.find_last_not_of(' ') + 1);
}

}  // namespace test
