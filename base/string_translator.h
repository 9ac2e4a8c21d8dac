// Key-to-text tables read from language files: every text the user sees can be
// replaced by one. A language file holds lines "key value", "key=value" or
// "// comment"; later entries replace earlier ones. Filled on the UI thread,
// read afterwards; no lock.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace liba {

class StringTranslator {
  public:
    // Loads F + ".lng", then F + language + ".lng", where F is the program's
    // folder + "/" + the program file's title; a missing file is skipped.
    explicit StringTranslator(std::u16string_view language);
    virtual ~StringTranslator();

    // Reads one language file (path macros allowed) into the table; its entries
    // replace those with the same key. False, and nothing changed, when the file
    // cannot be opened.
    bool load(std::u16string_view path);

    // The text stored for the key (case-sensitive), or the default when none is.
    // Returned by value, so that a default passed as a temporary never dangles.
    std::u16string translate(std::u16string_view key, std::u16string_view default_text) const;

    const std::u16string& get_language() const { return language_; }

    using Table = std::map<std::u16string, std::u16string, std::less<>>;
    // The whole table in key order (UTF-16 code-unit order), for stores that
    // apply every entry (the skin's language overrides).
    const Table& get_texts() const { return texts_; }

  private:
    void parse(std::u16string_view text);

    Table texts_;
    std::u16string language_;
};

}  // namespace liba
