#include "base/finder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "base/path.h"
#include "base/text.h"
#include "base/utf.h"

namespace os {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// The entries of one folder matching a pattern (folder part + name mask), as
// the handheld's find-first / find-next calls return them.
class Search {
  public:
    explicit Search(const std::u16string& pattern) : mask_(get_file_name(pattern)) {
        folder_ = liba::to_utf8(get_folder_part(pattern));
        if (folder_.empty()) folder_ = "./";
        dir_.reset(opendir(folder_.c_str()));
    }

    // The next matching entry's name and whether it is a folder; false at the end.
    bool next(std::u16string& name, bool& is_folder) {
        if (!dir_) return false;
        while (const dirent* entry = readdir(dir_.get())) {
            // A name that is not UTF-8 has no text the program could hand back to
            // reach this entry (it would name another one), so it is passed over.
            if (!liba::is_valid_utf8(entry->d_name)) continue;
            name = liba::from_utf8(entry->d_name);
            if (!matches_mask(name, mask_)) continue;
            if (entry->d_type != DT_UNKNOWN) {
                is_folder = entry->d_type == DT_DIR;
            } else {
                struct stat st;
                is_folder = lstat((folder_ + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            return true;
        }
        return false;
    }

  private:
    std::u16string mask_;
    std::string folder_;
    Dir dir_;
};

std::u16string pattern_of(const std::u16string& folder, const std::u16string& mask) {
    return expand_path_macros(folder.empty() ? mask : combine_path(folder, mask));
}

}  // namespace

bool matches_mask(std::u16string_view name, std::u16string_view mask) {
    if (mask == u"*.*") mask = u"*";
    // Greedy match with one backtrack point: the last "*" seen.
    size_t n = 0, m = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() &&
                   (mask[m] == u'?' || liba::to_lower(mask[m]) == liba::to_lower(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::u16string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

bool Finder::on_file(const std::u16string&) {
    return true;
}
bool Finder::on_folder(const std::u16string&) {
    return true;
}

bool Finder::find(const std::u16string& folder, const std::u16string& file_mask,
                  const std::u16string& folder_mask, bool recursive) {
    std::u16string name;
    bool is_folder = false;
    Search files(pattern_of(folder, file_mask));
    while (files.next(name, is_folder)) {
        if (!is_folder && !on_file(combine_path(folder, name))) return true;
    }
    Search folders(pattern_of(folder, folder_mask));
    while (folders.next(name, is_folder)) {
        if (!is_folder || name == u"." || name == u"..") continue;
        std::u16string path = combine_path(folder, name);
        if (!on_folder(path)) return true;
        if (recursive) find(path, file_mask, folder_mask, recursive);
    }
    return true;
}

}  // namespace os
