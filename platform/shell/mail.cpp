#include "platform/mail.h"

#include <filesystem>
#include <system_error>

#include "platform/process.h"
#include "platform/utf.h"

namespace platform {

bool start_mail_with_attachment(std::u16string_view path, std::string* why) {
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
    const std::string program = find_on_path("xdg-email");
    if (program.empty()) {
        if (why) *why = "xdg-email is not on PATH";
        return false;
    }
    return start_detached_process(program, {"--attach", absolute.string()}, why);
}

}  // namespace platform
