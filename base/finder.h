// Walks one folder with a wildcard mask for files and one for sub-folders and
// hands every match to a visitor. A symbolic link to a folder is reported as
// that folder, unless it leads back to the walked folder or one above it: the
// walk would never end, so it is reported as a file. Other links are files. Names holding "\"
// are passed over: the "\" reads as a separator, so no path reaches them; so are
// names that are not UTF-8. A walk is told of each one it passes over.
// One thread at a time.
#pragma once

#include <string>
#include <string_view>

namespace os {

// True when the name matches the mask: "*" any run of characters, "?" any one,
// everything else itself without regard to case; "*.*" matches every name.
bool matches_mask(std::u16string_view name, std::u16string_view mask);

class Finder {
  public:
    virtual ~Finder() = default;

    // Visitors get combine_path(folder, name) with the folder as given; false
    // ends the walk of the folder being walked (the folders above go on).
    virtual bool on_file(const std::u16string& path);
    virtual bool on_folder(const std::u16string& path);
    // An entry of the folder that no path reaches (its name holds "\" or is not
    // UTF-8): the folder as given and the name as text (an invalid sequence as
    // U+FFFD), once per walk of the folder, before the folders, when the name
    // matches the file mask. False ends the walk as on_file's does; the base goes on.
    virtual bool on_passed_over(const std::u16string& folder, const std::u16string& name);

    // Path macros of the folder are expanded. First every entry that is not a
    // folder and matches the file mask goes to on_file, then every sub-folder
    // matching the folder mask (not "." or "..") to on_folder, each walked right
    // after its call when `recursive` is set. A missing folder gives no calls.
    // Always true.
    bool find(const std::u16string& folder, const std::u16string& file_mask,
              const std::u16string& folder_mask, bool recursive);
};

}  // namespace os
