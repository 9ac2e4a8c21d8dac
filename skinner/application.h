// The application object: the one object that stands for the running program in the
// skinned UI framework. It holds the module's instance handle, keeps the thread's COM
// scope for the program's life, names the window class every form window is
// registered under ("SkinnerClass_" + the application name), and makes sure that
// only one copy of the program runs: a second copy hands its command line to the
// first one and ends. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/com_init.h"
#include "platform/ipc.h"
#include "platform/window.h"

namespace os {

// The module instance handle the program entry passes on (HINSTANCE); opaque here.
using InstanceHandle = const void*;

class Application {
  public:
    // Stores the instance handle and builds the class name. Ends the program through
    // the fatal error ("Application::Application") when the class name would have 39
    // characters or more (an application name over 25) or an application object
    // already exists.
    Application(InstanceHandle instance, std::u16string_view name);
    // Releases the single-instance mutex and clears the singleton; the COM scope ends last.
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The live application object, null before construction and after destruction.
    static Application* instance();

    // The single-instance check: takes the mutex named like the window class
    // (waiting while another copy is still building), then looks for a running
    // copy's window and sends it the command line (WM_COPYDATA). True when one was
    // found: the caller then ends. False when the mutex cannot be made or no copy
    // runs: this copy holds the mutex until release_instance_mutex, and the wait
    // cursor shows until then.
    bool send_to_running_instance(std::u16string_view command_line);

    // Clears the cursor and releases and closes the single-instance mutex when held.
    void release_instance_mutex();

    InstanceHandle get_instance_handle() const { return instance_; }
    const std::u16string& get_window_class_name() const { return window_class_name_; }

  private:
    // One enumerated window: false (stop) once a running copy's window got the command line.
    static bool find_window_proc(platform::Hwnd window, Application* application);

    ComInit com_scope_;  // first, so that it ends last
    InstanceHandle instance_;
    std::unique_ptr<platform::NamedMutex> instance_mutex_;
    std::u16string window_class_name_;
    bool found_ = false;
    std::u16string command_line_;
};

}  // namespace os
