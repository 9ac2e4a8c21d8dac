// A snapshot of one file or folder taken by name, with the operations the file
// manager needs on it, and the free space of a volume. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace os {

class FileInfo {
  public:
    // The handheld's attribute bits this platform reports.
    static constexpr int FILE_ATTRIBUTE_READONLY = 0x1;  // no write permission for the owner
    static constexpr int FILE_ATTRIBUTE_HIDDEN = 0x2;    // the name begins with "."
    static constexpr int FILE_ATTRIBUTE_DIRECTORY = 0x10;

    // Looks the entry up (path macros expanded; a symbolic link is the link
    // itself): attributes, size and creation time in local time (the last
    // modification when the file system keeps no creation time).
    explicit FileInfo(std::u16string_view path);

    bool exists() const { return attributes_ != -1; }
    bool is_folder() const { return exists() && (attributes_ & FILE_ATTRIBUTE_DIRECTORY); }
    bool is_read_only() const { return exists() && (attributes_ & FILE_ATTRIBUTE_READONLY); }
    // The entry is a symbolic link (looked up as the link itself).
    bool is_symbolic_link() const { return symbolic_link_; }
    // The whole size in bytes (a recording may pass 4 GiB); 0 when not found.
    int64_t get_size() const { return size_; }
    // The default value when not found.
    const DateTime& get_time() const { return time_; }
    const std::u16string& get_path() const { return path_; }
    int get_attributes() const { return attributes_; }
    // The system's error code (errno) of the last operation; 0 after a success.
    uint32_t get_last_error() const { return last_error_; }

    // Creates the folder `name` in this folder. The name is one name: a
    // separator, "." or ".." refuses it. The snapshot is not refreshed.
    bool create_folder(std::u16string_view name);

    // Deletes the folder (which must be empty) or the file.
    bool remove();

    // Renames or moves the entry (path macros expanded on both sides). Never
    // replaces an existing entry; a file moves across file systems by copy and
    // delete. The snapshot keeps the old path and attributes.
    bool rename(std::u16string_view new_path);

    // Sets or clears the read-only bit; true at once when it already has that
    // state. On success the snapshot takes the new attributes.
    bool set_read_only(bool on);

  private:
    bool done(bool ok);

    std::u16string path_;
    int attributes_ = -1;
    bool symbolic_link_ = false;
    uint32_t last_error_ = 0;
    int64_t size_ = 0;
    DateTime time_;
};

// Linux's hidden attribute: a file or folder name that begins with ".".
inline bool is_hidden_name(std::u16string_view name) {
    return name.starts_with(u'.');
}

// True when both paths name one file (same device and inode, symbolic links
// followed): writing or removing one would change the other. False when
// either cannot be looked up. Path macros expanded.
bool is_same_file(std::u16string_view a, std::u16string_view b);
// The same for the entries themselves: a last component that is a symbolic
// link stands for the link, not for what it points to.
bool is_same_entry(std::u16string_view a, std::u16string_view b);
// The path with its folder part resolved (links followed, "." and ".."
// gone) and the last component kept as it is; the normalised path when the
// folder cannot be resolved. Two spellings of one place compare equal after it.
std::u16string resolve_folder_part(std::u16string_view path);

// True when the path leads to a folder: a folder, or a symbolic link whose
// target is one. Path macros expanded.
bool leads_to_folder(std::u16string_view path);
// The place the path leads to, every link followed (the last component too);
// the normalised path when it cannot be resolved.
std::u16string resolve_path(std::u16string_view path);

// Test seam: while on, every rename acts as if the target were on another file
// system (a file is copied and deleted, a folder refused). Any thread.
void force_copy_on_rename(bool on);

// Bytes free to the caller on the volume of the path (macros expanded); 0 when
// the query fails.
double get_free_space(std::u16string_view path);

// Test seam: from now on get_free_space answers `bytes` for every path, as a
// volume with that much room would; a negative value ends it. Any thread.
void inject_free_space(double bytes);

}  // namespace os
