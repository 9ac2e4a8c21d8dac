/*
 * Sums a walk into total: each file's size, plus 1000 for each folder, whose contents are then
 * walked too.
 */
#include "ui/manager_calculator.h"

#include "base/file_info.h"

bool ManagerCalculator::on_file(const std::u16string& path) {
    total += os::FileInfo(path).get_size();
    return true;
}

bool ManagerCalculator::on_folder(const std::u16string& path) {
    total += 1000;
    find(path, u"*", u"*", false);
    return true;
}
