// Fixtures of the playlist tests: files written into a test folder, tracks
// made in one line, and the outside judge of every XML file a list writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/track_info.h"
#include "base/utf.h"
#include "base/xml_node.h"
#include "support/test_support.h"

namespace playlist_test {

inline std::u16string u16(const std::filesystem::path& p) {
    return liba::from_utf8(p.string());
}

// A file holding `bytes` in the folder; its path.
inline std::u16string write(const std::filesystem::path& dir, const std::string& name,
                            const std::string& bytes) {
    test::write_file(dir / name, bytes);
    return u16(dir / name);
}

inline TrackInfo track(std::u16string path, double duration, TrackTags tags = {}) {
    TrackInfo t;
    t.path = std::move(path);
    t.duration = duration;
    t.tags = std::move(tags);
    return t;
}

// A LogEvent element holding the given child elements.
inline std::string event(const std::string& children) {
    return "<LogEvent>" + children + "</LogEvent>";
}

// xmllint accepts the file as well-formed XML.
inline void expect_well_formed(const std::u16string& path) {
    ASSERT_TRUE(test::has_tool("xmllint"));
    const test::RunResult r = test::run({"xmllint", "--noout", liba::to_utf8(path)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The texts of the elements named `name` of each `event` child of the root.
inline std::vector<std::u16string> texts_of(const std::u16string& path, std::u16string_view root,
                                            std::u16string_view event, std::u16string_view name) {
    std::vector<std::u16string> out;
    const XmlNode top = XmlNode::load_file(path).get_child(root);
    for (int i = 0; i < top.get_child_count(); ++i) {
        const XmlNode e = top.get_child_at(i);
        if (e.get_name() != event) continue;
        std::u16string text = u"<missing>";
        (void)e.get_child(name).get_text(text);
        out.push_back(text);
    }
    return out;
}

}  // namespace playlist_test
