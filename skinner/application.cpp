#include "skinner/application.h"

#include <cstdio>

#include "base/fatal_error.h"
#include "base/log.h"
#include "base/utf.h"
#include "platform/cursor.h"

namespace os {

namespace {

Application* g_instance = nullptr;

constexpr size_t kClassNameBuffer = 39;  // characters, with the terminating NUL
constexpr int kIdcWait = 32514;

// A refused session folder turns off everything between processes: said once, so
// that a copy running alone is not taken for a fault elsewhere.
void report_refused_session_folder(const std::u16string& class_name, const std::string& why) {
    static bool reported = false;
    if (reported) return;
    reported = true;
    const std::string name = liba::to_utf8(class_name.substr(class_name.find(u'_') + 1));
    const std::string line = name + ": session folder refused, " + why +
                             "; this copy runs on its own: no hand-over to a running copy, no home-screen link\n";
    std::fputs(line.c_str(), stderr);
    os::get_log() << liba::from_utf8(line);
}

}  // namespace

Application::Application(InstanceHandle instance, std::u16string_view name)
    : instance_(instance), window_class_name_(std::u16string(u"SkinnerClass_") + std::u16string(name)) {
    if (window_class_name_.size() >= kClassNameBuffer)
        liba::fatal_error(u"Application::Application", u"Application name is too long. Sorry.");
    // The singleton is checked before this object takes its place: the other way
    // round the check could never pass.
    if (g_instance != nullptr) liba::fatal_error(u"Application::Application", u"instance != 0");
    g_instance = this;
}

Application::~Application() {
    release_instance_mutex();
    g_instance = nullptr;
}

Application* Application::instance() {
    return g_instance;
}

bool Application::send_to_running_instance(std::u16string_view command_line) {
    std::string why;
    if (platform::session_folder(&why).empty()) {
        report_refused_session_folder(window_class_name_, why);
        return false;
    }
    instance_mutex_ = platform::NamedMutex::create(window_class_name_);
    if (!instance_mutex_) return false;
    // A copy that is still building its main form holds the mutex: wait for its window.
    (void)instance_mutex_->wait(platform::INFINITE);
    command_line_ = command_line;
    found_ = false;
    platform::enum_windows([this](platform::Hwnd window) { return find_window_proc(window, this); });
    platform::set_cursor(platform::load_cursor(kIdcWait));
    return found_;
}

bool Application::find_window_proc(platform::Hwnd window, Application* application) {
    std::u16string name = platform::get_class_name(window);
    if (name.size() >= kClassNameBuffer) name.resize(kClassNameBuffer - 1);
    if (name != application->window_class_name_ || platform::get_parent(window)) return true;
    application->found_ = true;
    // The text without its terminating NUL; an empty command line is sent all the same.
    platform::CopyDataStruct data;
    data.dw_data = 0;
    data.cb_data = static_cast<uint32_t>(application->command_line_.size() * sizeof(char16_t));
    data.lp_data = application->command_line_.data();
    platform::send_message(window, platform::WM_COPYDATA, 0, reinterpret_cast<platform::LParam>(&data));
    return false;
}

void Application::release_instance_mutex() {
    platform::set_cursor(nullptr);
    if (instance_mutex_) {
        instance_mutex_->release();
        instance_mutex_.reset();
    }
}

}  // namespace os
