#include "ui/manager_finder.h"

#include <utility>

#include "base/file_info.h"
#include "base/path.h"
#include "ui/file_manager.h"

ManagerFinder::ManagerFinder(FileManager& manager, int operation, std::u16string destination)
    : manager_(manager), operation_(operation), destination_(std::move(destination)) {}

bool ManagerFinder::on_file(const std::u16string& path) {
    return apply(path, false);
}

bool ManagerFinder::on_folder(const std::u16string& path) {
    return apply(path, true);
}

bool ManagerFinder::on_passed_over(const std::u16string& folder, const std::u16string& name) {
    failed = !manager_.on_unreachable_entry(folder, name);
    return !failed;
}

bool ManagerFinder::apply(const std::u16string& path, bool is_folder) {
    // A link to a folder is walked as that folder only by a copy: a deletion or
    // a move acts on the link itself, never on the folder it leads to.
    if (is_folder && operation_ != COPY) is_folder = os::FileInfo(path).is_folder();
    const std::u16string target = os::combine_path(destination_, os::get_file_name(path));
    bool go_on = true;
    switch (operation_) {
        case DELETE:
            go_on = is_folder ? manager_.delete_folder(path) : manager_.delete_file(path);
            break;
        case COPY:
            go_on = is_folder ? manager_.copy_folder(path, target) : manager_.copy_file(path, target);
            break;
        case MOVE:
            go_on = is_folder ? manager_.move_folder(path, target) : manager_.move_file(path, target);
            break;
        default:
            break;
    }
    failed = !go_on;
    return !failed;
}
