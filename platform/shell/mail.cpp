#include "platform/mail.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "platform/utf.h"

namespace platform {

namespace {

// xdg-email's path and arguments for the file; false, with the reason, when there
// is nothing to start.
bool mail_command(std::u16string_view path, std::string* program, std::vector<std::string>* args,
                  std::string* why) {
    if (path.empty()) {
        if (why) *why = "no file to attach";
        return false;
    }
    // xdg-email resolves the attachment itself, but only an absolute path means the
    // same file whatever folder the mail program starts in.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(to_utf8(path)), error);
    if (error) {
        if (why) *why = error.message();
        return false;
    }
    *program = find_on_path("xdg-email");
    if (program->empty()) {
        if (why) *why = "xdg-email is not on PATH";
        return false;
    }
    *args = {"--attach", absolute.string()};
    return true;
}

}  // namespace

bool start_mail_with_attachment(std::u16string_view path, std::string* why) {
    std::string program;
    std::vector<std::string> args;
    return mail_command(path, &program, &args, why) && start_detached_process(program, args, why);
}

bool start_mail_with_attachment(std::u16string_view path, WatchedProcess& watch, std::string* why) {
    std::string program;
    std::vector<std::string> args;
    return mail_command(path, &program, &args, why) && watch.start(program, args, why);
}

}  // namespace platform
