/*
 * Builds the key-to-text table: the constructor derives a base path from the module's folder and
 * file title, loads the general file, then the language one, whose entries replace the first's.
 * load opens a file and passes its text to parse, which splits it into entries; translate only
 * reads.
 */
#include "base/string_translator.h"

#include "base/file.h"
#include "base/path.h"
#include "base/read_text.h"
#include "base/text.h"

namespace liba {

StringTranslator::StringTranslator(std::u16string_view language) : language_(language) {
    std::u16string module = os::get_module_path();
    std::u16string base = os::combine_path(os::remove_trailing_separator(os::get_folder_part(module)),
                                           os::get_file_title(module));
    load(base + u".lng");
    load(base + language_ + u".lng");
}

StringTranslator::~StringTranslator() = default;

bool StringTranslator::load(std::u16string_view path) {
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return false;
    parse(read_text(file, 0x7fffffff));
    return true;
}

std::u16string StringTranslator::translate(std::u16string_view key, std::u16string_view default_text) const {
    auto it = texts_.find(key);
    // The std::less<> comparator lets find take the view without building a string; the result is
    // copied either way.
    return std::u16string(it != texts_.end() ? std::u16string_view(it->second) : default_text);
}

void StringTranslator::parse(std::u16string_view text) {
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    auto is_line_end = [](char16_t c) { return c == u'\r' || c == u'\n'; };
    while (p < end) {
        p = skip_spaces(p, end);
        if (p == end) break;
        const char16_t* key_start = p;
        while (p < end && !is_space(*p))
            ++p;
        std::u16string_view key(key_start, static_cast<size_t>(p - key_start));
        // A comment is recognised only when the first word starts with //; the rest of the line is
        // skipped, and skip_spaces passes the line end on the next round.
        if (key.starts_with(u"//")) {
            while (p < end && !is_line_end(*p))
                ++p;
            continue;
        }
        if (key.ends_with(u'=')) {
            // The value starts right after the "=", blank or not.
            key.remove_suffix(1);
        } else {
            p = skip_spaces(p, end);  // may pass line ends: a lone key takes the next line
        }
        const char16_t* value_start = p;
        while (p < end && !is_line_end(*p))
            ++p;
        // An empty key, as from a lone "=", is dropped; a repeated key replaces the text, e.g. "ok
        // Ok" then "ok Fine" leaves "Fine".
        if (!key.empty()) texts_.insert_or_assign(std::u16string(key), std::u16string(value_start, p));
    }
}

}  // namespace liba
