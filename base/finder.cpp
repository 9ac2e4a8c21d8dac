#include "base/finder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/path.h"
#include "base/text.h"
#include "base/utf.h"

namespace os {

namespace {

enum class Kind { FILE, FOLDER, FOLDER_LINK };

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

    // The next matching entry's name and what it is; false at the end. With
    // `passed_over` given, an entry no path reaches comes too, flagged there.
    bool next(std::u16string& name, Kind& kind, bool* passed_over = nullptr) {
        if (!dir_) return false;
        while (const dirent* entry = readdir(dir_.get())) {
            // A name that is not UTF-8 has no text the program could hand back to
            // reach this entry, and in a name holding "\" that character reads as
            // a separator, so its path would name another entry (..\x.wav in a
            // folder names x.wav beside it): both are passed over.
            const bool unreachable = !liba::is_valid_utf8(entry->d_name) || std::strchr(entry->d_name, '\\');
            if (unreachable && !passed_over) continue;
            name = liba::from_utf8(entry->d_name);
            if (!matches_mask(name, mask_)) continue;
            if (passed_over) *passed_over = unreachable;
            kind = unreachable ? Kind::FILE : kind_of(*entry);
            return true;
        }
        return false;
    }

  private:
    Kind kind_of(const dirent& entry) const {
        const std::string path = folder_ + entry.d_name;
        struct stat st;
        if (entry.d_type == DT_DIR) return Kind::FOLDER;
        if (entry.d_type == DT_LNK) return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? Kind::FOLDER_LINK : Kind::FILE;
        if (entry.d_type != DT_UNKNOWN || lstat(path.c_str(), &st) != 0) return Kind::FILE;
        if (S_ISDIR(st.st_mode)) return Kind::FOLDER;
        if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Kind::FOLDER_LINK;
        return Kind::FILE;
    }

    std::u16string mask_;
    std::string folder_;
    Dir dir_;
};

// True when the link leads to the walked folder or to a folder on the way to it
// (each leading part of `walked` resolved, so a way in through other links
// counts too): walking it would come back here without end.
bool leads_back(const std::string& link, std::string walked) {
    char* target = ::realpath(link.c_str(), nullptr);
    if (!target) return true;
    const std::string resolved_target = target;
    std::free(target);
    if (walked.empty() || walked[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        walked = std::string(cwd ? cwd : "") + "/" + walked;
        std::free(cwd);
    }
    for (size_t end = 0;; end = walked.find('/', end + 1)) {
        const std::string part = end == 0 ? "/" : walked.substr(0, end);
        if (char* resolved = ::realpath(part.c_str(), nullptr)) {
            const bool same = resolved_target == resolved;
            std::free(resolved);
            if (same) return true;
        }
        if (end == std::string::npos) return false;
    }
}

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
bool Finder::on_passed_over(const std::u16string&, const std::u16string&) {
    return true;
}

bool Finder::find(const std::u16string& folder, const std::u16string& file_mask,
                  const std::u16string& folder_mask, bool recursive) {
    // A folder link that leads back counts as a file: the walk stops there, and a
    // deletion or a move still finds the link itself.
    auto kind_at = [&folder](const std::u16string& path, Kind kind) {
        if (kind == Kind::FOLDER_LINK &&
            leads_back(liba::to_utf8(expand_path_macros(path)), liba::to_utf8(expand_path_macros(folder))))
            return Kind::FILE;
        return kind;
    };
    std::u16string name;
    Kind kind = Kind::FILE;
    Search files(pattern_of(folder, file_mask));
    bool passed_over = false;
    while (files.next(name, kind, &passed_over)) {
        if (passed_over) {
            if (!on_passed_over(folder, name)) return true;
            continue;
        }
        const std::u16string path = combine_path(folder, name);
        if (kind_at(path, kind) == Kind::FILE && !on_file(path)) return true;
    }
    Search folders(pattern_of(folder, folder_mask));
    while (folders.next(name, kind)) {
        if (name == u"." || name == u"..") continue;
        std::u16string path = combine_path(folder, name);
        if (kind_at(path, kind) == Kind::FILE) continue;
        if (!on_folder(path)) return true;
        if (recursive) find(path, file_mask, folder_mask, recursive);
    }
    return true;
}

}  // namespace os
