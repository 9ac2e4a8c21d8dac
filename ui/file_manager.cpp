#include "ui/file_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <vector>

#include "app/app_helpers.h"
#include "base/file.h"
#include "base/file_info.h"
#include "base/path.h"
#include "base/utf.h"
#include "ui/manager_calculator.h"
#include "ui/manager_finder.h"

namespace {

constexpr int CHUNK_BYTES = 32768;
constexpr int64_t FOLDER_BYTES = 1000;  // what a folder counts for in the totals

int g_running_operations = 0;

// Marks a list operation or a rename as running for its scope; they nest (a
// rename deletes its target through delete_items).
class RunningOperation {
  public:
    RunningOperation() { ++g_running_operations; }
    ~RunningOperation() { --g_running_operations; }
    RunningOperation(const RunningOperation&) = delete;
    RunningOperation& operator=(const RunningOperation&) = delete;
};

bool skips(int answer) {
    return answer == ConfirmForm::NO || answer == ConfirmForm::NO_TO_ALL;
}

bool is_symbolic_link(const std::u16string& path) {
    struct stat st;
    return ::lstat(liba::to_utf8(os::expand_path(path)).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes `target` a symbolic link with the text of the link at `source`. An
// existing target gives way unless it is a folder.
bool copy_link(const std::u16string& source, const std::u16string& target) {
    const std::string from = liba::to_utf8(os::expand_path(source));
    const std::string to = liba::to_utf8(os::expand_path(target));
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t length = ::readlink(from.c_str(), text.data(), text.size());
    if (length <= 0 || size_t(length) >= text.size()) return false;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || ::unlink(to.c_str()) != 0)) return false;
    return ::symlink(std::string(text.data(), size_t(length)).c_str(), to.c_str()) == 0;
}

}  // namespace

bool is_file_operation_running() {
    return g_running_operations > 0;
}

// ---- List operations ----

bool FileManager::delete_items(const Paths& paths) {
    RunningOperation running;
    total_bytes = calculate_total_size(paths);
    done_bytes = 0;
    (void)on_progress(u"", u"", 0.0, 0.0);
    for (const auto& path : paths) {
        const bool go_on = os::FileInfo(path).is_folder() ? delete_folder(path) : delete_file(path);
        if (!go_on) return false;
    }
    (void)on_progress(u"", u"", 1.0, 1.0);
    return true;
}

bool FileManager::copy_items(const Paths& paths, const std::u16string& destination) {
    return copy_or_move_items(paths, destination, false);
}

bool FileManager::move_items(const Paths& paths, const std::u16string& destination) {
    return copy_or_move_items(paths, destination, true);
}

bool FileManager::copy_or_move_items(const Paths& paths, const std::u16string& destination, bool move) {
    RunningOperation running;
    if (!check_targets(paths, destination)) return false;
    total_bytes = calculate_total_size(paths);
    done_bytes = 0;
    (void)on_progress(u"", u"", 0.0, 0.0);
    for (const auto& path : paths) {
        const std::u16string target = os::combine_path(destination, os::get_file_name(path));
        bool go_on;
        // A copy takes a link to a folder as that folder; a move moves the link.
        if (move ? os::FileInfo(path).is_folder() : os::leads_to_folder(path))
            go_on = move ? move_folder(path, target) : copy_folder(path, target);
        else
            go_on = move ? move_file(path, target) : copy_file(path, target);
        if (!go_on) return false;
    }
    (void)on_progress(u"", u"", 1.0, 1.0);
    return true;
}

bool FileManager::rename_item(const std::u16string& path, const std::u16string& new_name) {
    RunningOperation running;
    last_item_done = false;
    const std::u16string target = os::combine_path(os::get_folder_part(path), new_name);
    if (!is_single_name(new_name)) {
        (void)on_move_error(path, target);
        return false;
    }
    if (os::is_same_path(path, target)) return true;
    os::FileInfo source(path), existing(target);
    // Only a file replaces only a file: a folder is never deleted by a rename
    // onto its name, and a folder never takes the place of an entry.
    if (is_in_use(path) || !source.exists() ||
        (existing.exists() && (existing.is_folder() || source.is_folder()))) {
        (void)on_move_error(path, target);
        return false;
    }
    if (is_self_target(path, target)) return false;
    bool cancelled = false;
    if (!confirm_overwrite(cancelled, path, target)) return !cancelled;
    if (existing.exists() && !delete_items({target})) return false;
    if (!source.rename(target)) {
        (void)on_move_error(path, target);
        return false;
    }
    last_item_done = true;
    return true;
}

// ---- Per-item operations ----

bool FileManager::delete_file(const std::u16string& path) {
    last_item_done = false;
    if (!on_progress(path, u"", 0.5, get_total_fraction())) return false;
    if (is_in_use(path)) return on_delete_error(path);
    os::FileInfo info(path);
    if (info.is_read_only()) {
        const int answer = ask(delete_read_only_answer, [&] { return on_delete_read_only(path); });
        if (answer == ConfirmForm::CANCEL) return false;
        if (skips(answer)) return true;
        (void)info.set_read_only(false);
    }
    if (!info.remove()) return on_delete_error(path);
    done_bytes += info.get_size();
    last_item_done = true;
    return on_progress(path, u"", 1.0, get_total_fraction());
}

bool FileManager::delete_folder(const std::u16string& path) {
    ManagerFinder finder(*this, ManagerFinder::DELETE, path);
    finder.find(path, u"*", u"*", false);
    // A folder that still holds refused or failed entries stays, unreported.
    if (!finder.failed) (void)os::FileInfo(path).remove();
    done_bytes += FOLDER_BYTES;
    if (!on_progress(path, u"", 1.0, get_total_fraction())) return false;
    return !finder.failed;
}

bool FileManager::copy_file(const std::u16string& source, const std::u16string& target) {
    last_item_done = false;
    if (!on_progress(source, target, 0.0, get_total_fraction())) return false;
    // A link to a folder comes here only when it leads back to a folder being
    // copied (the walk passes it as a file): it is copied as the link it is, as
    // followed the copy would hold itself without end. Only the target entry is
    // written then, so only the source entry itself is the same.
    const bool as_link = is_symbolic_link(source) && os::leads_to_folder(source);
    if (is_self_target(source, target, as_link)) return false;
    if (is_in_use(target)) return on_copy_error(source, target);
    bool cancelled = false;
    if (confirm_overwrite(cancelled, source, target)) {
        if (as_link ? !copy_link(source, target) : !copy_file_data(source, target, cancelled))
            return on_copy_error(source, target);
        last_item_done = !cancelled;
    }
    if (!on_progress(source, target, 1.0, get_total_fraction())) return false;
    return !cancelled;
}

bool FileManager::move_file(const std::u16string& source, const std::u16string& target) {
    last_item_done = false;
    if (!on_progress(source, target, 0.5, get_total_fraction())) return false;
    if (is_self_target(source, target)) return false;
    if (is_in_use(source) || is_in_use(target) || os::FileInfo(target).is_folder())
        return on_move_error(source, target);
    os::FileInfo info(source);
    if (info.is_read_only()) {
        // The file keeps its attribute and carries it to the target.
        const int answer = ask(move_read_only_answer, [&] { return on_move_read_only(source, target); });
        if (answer == ConfirmForm::CANCEL) return false;
        if (skips(answer)) return true;
    }
    bool cancelled = false;
    if (confirm_overwrite(cancelled, source, target)) {
        os::FileInfo existing(target);
        if (existing.exists()) {
            (void)existing.set_read_only(false);
            (void)existing.remove();
        }
        // Never replaces: a target that could not be removed fails the move.
        if (!info.rename(target)) return on_move_error(source, target);
        done_bytes += info.get_size();
        last_item_done = true;
    }
    if (!on_progress(source, target, 1.0, get_total_fraction())) return false;
    return !cancelled;
}

bool FileManager::copy_folder(const std::u16string& source, const std::u16string& target) {
    return copy_or_move_folder(source, target, false);
}

bool FileManager::move_folder(const std::u16string& source, const std::u16string& target) {
    return copy_or_move_folder(source, target, true);
}

bool FileManager::copy_or_move_folder(const std::u16string& source, const std::u16string& target, bool move) {
    os::FileInfo existing(target);
    // An existing folder is used as it is; an entry of another kind is not one.
    if (existing.exists() ? !existing.is_folder()
                          : !os::FileInfo(os::get_folder_part(target)).create_folder(os::get_file_name(target)))
        return move ? on_move_error(source, target) : on_copy_error(source, target);
    if (os::is_same_file(source, target)) {
        on_self_operation_error(source, target);
        return false;
    }
    ManagerFinder finder(*this, move ? ManagerFinder::MOVE : ManagerFinder::COPY, target);
    finder.find(source, u"*", u"*", false);
    if (move) {
        // A folder that still holds skipped or failed entries stays.
        os::FileInfo folder(source);
        (void)folder.set_read_only(false);
        (void)folder.remove();
    }
    done_bytes += FOLDER_BYTES;
    if (!on_progress(source, u"", 1.0, get_total_fraction())) return false;
    return !finder.failed;
}

// ---- Questions, errors and progress without a user interface ----

int FileManager::on_delete_read_only(const std::u16string&) {
    return ConfirmForm::CANCEL;
}
int FileManager::on_overwrite(const std::u16string&, const std::u16string&) {
    return ConfirmForm::CANCEL;
}
int FileManager::on_overwrite_read_only(const std::u16string&, const std::u16string&) {
    return ConfirmForm::CANCEL;
}
int FileManager::on_move_read_only(const std::u16string&, const std::u16string&) {
    return ConfirmForm::CANCEL;
}
void FileManager::on_recursive_operation_error(const std::u16string&, const std::u16string&) {}
void FileManager::on_self_operation_error(const std::u16string&, const std::u16string&) {}
bool FileManager::on_delete_error(const std::u16string&) {
    return false;
}
bool FileManager::on_copy_error(const std::u16string&, const std::u16string&) {
    return false;
}
bool FileManager::on_move_error(const std::u16string&, const std::u16string&) {
    return false;
}
bool FileManager::on_unreachable_entry(const std::u16string&, const std::u16string&) {
    return false;
}
bool FileManager::on_progress(const std::u16string&, const std::u16string&, double, double) {
    return true;
}

// ---- Helpers ----

template <typename Question>
int FileManager::ask(int& remembered, Question question) {
    if (remembered == ConfirmForm::NO_TO_ALL || remembered == ConfirmForm::YES_TO_ALL) return remembered;
    int answer = question();
    // An answer outside the five codes leaves the item alone.
    if (answer < ConfirmForm::YES || answer > ConfirmForm::CANCEL) answer = ConfirmForm::NO;
    remembered = answer;
    return answer;
}

bool FileManager::confirm_overwrite(bool& cancelled, const std::u16string& source, const std::u16string& target) {
    cancelled = false;
    os::FileInfo existing(target);
    if (!existing.exists()) return true;
    int answer = ask(overwrite_answer, [&] { return on_overwrite(source, target); });
    if (answer == ConfirmForm::CANCEL) cancelled = true;
    if (answer == ConfirmForm::CANCEL || skips(answer)) return false;
    if (!existing.is_read_only()) return true;
    answer = ask(overwrite_read_only_answer, [&] { return on_overwrite_read_only(source, target); });
    if (answer == ConfirmForm::CANCEL) cancelled = true;
    return answer != ConfirmForm::CANCEL && !skips(answer);
}

bool FileManager::check_targets(const Paths& paths, const std::u16string& destination) {
    for (const auto& path : paths) {
        const std::u16string target = os::combine_path(destination, os::get_file_name(path));
        // The same places spelled through symbolic links count as the same.
        const std::u16string real_path = os::resolve_folder_part(path);
        const std::u16string real_target = os::resolve_folder_part(target);
        const bool same = os::is_same_path(path, target) || os::is_same_path(real_path, real_target);
        if (same) {
            on_self_operation_error(path, target);
            return false;
        }
        // A link to a folder is copied as the folder it leads to, so that folder
        // must not hold the target either.
        if (os::leads_to_folder(path) &&
            (os::is_path_prefix(path, target) || os::is_path_prefix(real_path, real_target) ||
             os::is_path_prefix(os::resolve_path(path), real_target))) {
            on_recursive_operation_error(path, target);
            return false;
        }
    }
    return true;
}

double FileManager::get_total_fraction() const {
    if (total_bytes <= 0) return 0.0;
    return std::clamp(static_cast<double>(done_bytes) / static_cast<double>(total_bytes), 0.0, 0.99);
}

int64_t FileManager::calculate_total_size(const Paths& paths) {
    ManagerCalculator calculator;
    for (const auto& path : paths) {
        if (os::FileInfo(path).is_folder())
            calculator.on_folder(path);
        else
            calculator.on_file(path);
    }
    return calculator.total;
}

bool FileManager::copy_file_data(const std::u16string& source, const std::u16string& target, bool& cancelled) {
    cancelled = false;
    if (os::is_same_file(source, target)) return false;
    int64_t size = 0;
    bool ok = false;
    {
        os::File in(source, os::File::MODE_READ);
        if (!in.is_ok()) return false;
        // A link at the target is an entry of its own: it is replaced, never
        // written through to a file somewhere else.
        if (is_symbolic_link(target) && !os::FileInfo(target).remove()) return false;
        os::File out(target, os::File::MODE_WRITE);
        // A target that did not open is not ours to remove.
        if (!out.is_ok()) return false;
        size = in.get_size();
        ok = out.set_size(size) && out.seek(0);
        std::vector<char> buffer(ok ? CHUNK_BYTES : 0);
        int64_t position = 0;
        while (ok && position < size) {
            const int chunk = static_cast<int>(std::min<int64_t>(size - position, CHUNK_BYTES));
            // A source that ends early or a target that takes fewer bytes (a full
            // disk) fails the copy: a short file is never passed off as a copy.
            const int got = in.read(buffer.data(), chunk);
            ok = got == chunk && out.write(buffer.data(), got) == got && out.is_ok();
            if (!ok) break;
            position += got;
            if (!on_progress(source, target, static_cast<double>(position) / static_cast<double>(size),
                             get_total_fraction())) {
                cancelled = true;
                break;
            }
        }
        done_bytes += size;
        if (ok && !cancelled) return true;
    }
    (void)os::FileInfo(target).remove();
    return cancelled;
}

bool FileManager::is_self_target(const std::u16string& source, const std::u16string& target, bool entries_only) {
    if ((entries_only || !os::is_same_file(source, target)) && !os::is_same_entry(source, target)) return false;
    on_self_operation_error(source, target);
    return true;
}

bool FileManager::is_in_use(const std::u16string& path) const {
    return !find_in_use(path).empty();
}

std::u16string FileManager::find_in_use(const std::u16string& path) const {
    const std::u16string real_path = os::resolve_folder_part(path);
    for (const auto& in_use : paths_in_use_) {
        if (in_use.empty()) continue;
        const std::u16string real_in_use = os::resolve_folder_part(in_use);
        if (os::is_same_path(in_use, path) || os::is_same_path(real_in_use, real_path) ||
            os::is_same_entry(in_use, path) || os::is_path_prefix(path, in_use) ||
            os::is_path_prefix(real_path, real_in_use))
            return in_use;
    }
    return {};
}
