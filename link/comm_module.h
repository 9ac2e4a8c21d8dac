// The link's endpoints and dispatch. Each program that takes part owns one hidden,
// disabled top-level window whose class is the module name; a command is the
// message kCommMessage (wParam = command id) sent to the other program's window of
// that class, which the window layer publishes to the user's other processes.
// The receiving window procedure runs the handler registered for the id, on the
// thread that made the window (the interface thread, also inside nested modal
// loops); its result is the message result, 0 meaning "not answered".
//
// The module list, the four handler maps and the current clipboard are library
// globals used by one thread per process, without a lock. Requests from several
// client processes are serialised by the request mutex (link/comm_requests.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

// Window class and module name of both programs.
inline constexpr const char16_t* kCommModuleName = u"0929554D-5F9A-4033-8E28-ECB53B3CAFCB";
// The command message; wParam is the command id, lParam 0.
inline constexpr uint32_t kCommMessage = platform::WM_USER + 1;
// The program's installation: HKEY_LOCAL_MACHINE "Software\Apps\" + app key, value
// "InstlDir" (an absolute folder holding the program).
inline constexpr const char16_t* kCommAppKey = u"Brask Tolvane";
inline constexpr const char16_t* kCommExeName = u"Tolvane";
inline constexpr const char16_t* kCommInstallDirValue = u"InstlDir";
// The argument a started peer gets unless no_hide is set.
inline constexpr const char* kCommHideArgument = "-hide";
// After a peer start, the longest wait for its link window.
inline constexpr uint32_t kCommPeerStartWaitMs = 5000;
// The longest wait for one peer window's answer: a stuck peer fails the request
// instead of freezing the caller's interface for good.
inline constexpr uint32_t kCommSendTimeoutMs = 10000;

// A named endpoint. The base module sends nothing.
class CCommModule {
  public:
    // app_key and exe_name may be null (no peer can be started); texts are copied.
    CCommModule(const char16_t* name, const char16_t* app_key, const char16_t* exe_name, bool no_hide);
    CCommModule(const CCommModule&) = delete;
    CCommModule& operator=(const CCommModule&) = delete;

    // Delivers command `id` to a peer; true when one answered nonzero.
    virtual bool send(int /*id*/) { return false; }
    virtual ~CCommModule() = default;

    const std::u16string& get_name() const { return name_; }

    // Starts the peer program from its installation folder (with "-hide" unless
    // no_hide) and waits up to kCommPeerStartWaitMs for its link window. False,
    // and nothing starts, when the app key, exe name, registry key or "InstlDir"
    // value is missing, the folder is not absolute, or the program is not a
    // regular executable file that only its owner may change.
    bool start_peer();

    // True when the last send stopped because a peer window did not answer in
    // time: the peer exists, so no start or retry was made, and its handler may
    // still be running.
    bool last_send_timed_out() const { return timed_out_; }

    // The longest wait for one peer window's answer; kCommSendTimeoutMs unless set.
    void set_send_timeout(uint32_t timeout_ms) { send_timeout_ = timeout_ms; }
    uint32_t get_send_timeout() const { return send_timeout_; }

  protected:
    bool timed_out_ = false;
    uint32_t send_timeout_ = kCommSendTimeoutMs;

  private:
    std::u16string name_;
    std::optional<std::u16string> app_key_;
    std::optional<std::u16string> exe_name_;
    bool no_hide_;
};

// The window endpoint: registers the window class (name = module name, procedure
// comm_window_proc; a second registration fails harmlessly) and makes its hidden,
// disabled top-level window on the calling thread, which must pump its messages.
class CWindowCommModule : public CCommModule {
  public:
    CWindowCommModule(const char16_t* name, const char16_t* app_key, const char16_t* exe_name, bool no_hide);
    // Destroys the window; the class stays registered.
    ~CWindowCommModule() override;

    // Sends the command to every other window of the class (compared without
    // regard to case) in enumeration order until one answers nonzero. When none
    // does, starts the peer and tries once more. A window that does not answer
    // within the send time-out ends the send at once (last_send_timed_out).
    bool send(int id) override;

    platform::Hwnd get_window() const { return window_; }

  private:
    enum class Outcome { answered, unanswered, timed_out };
    Outcome deliver(int id);

    platform::Hwnd window_;
};

// A handler of the object map.
class CCommandDelegate {
  public:
    virtual ~CCommandDelegate() = default;
    // Runs the command; the result is the message result.
    virtual bool execute() = 0;
};

// A handler that calls a member function of an object.
template <typename T>
class CMethodCommandDelegate : public CCommandDelegate {
  public:
    using Method = bool (T::*)();
    CMethodCommandDelegate(T* object, Method method) : object_(object), method_(method) {}
    bool execute() override { return (object_->*method_)(); }

  private:
    T* object_;
    Method method_;
};

// A new delegate for the object's method; null when memory runs out.
template <typename T>
CCommandDelegate* make_method_command_delegate(T* object, bool (T::*method)()) {
    return new (std::nothrow) CMethodCommandDelegate<T>(object, method);
}

// A manual-reset event that the event map sets.
class CCommEvent {
  public:
    // Signals the event and wakes its waiters; true.
    bool set();
    void reset();
    bool is_set();
    // Waits until the event is set, at most timeout_ms; true when it is.
    bool wait(uint32_t timeout_ms);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// ---- starting and stopping -------------------------------------------------------

// Makes the shared clipboard (capacity + 4 bytes under kCommClipboardName),
// remembers the module name and registers a new window module of that name, which
// replaces an older one. True. Call on the interface thread.
bool comm_start(const char16_t* app_key, const char16_t* exe_name, bool no_hide, const char16_t* module_name,
                unsigned capacity);
// comm_start with kCommAppKey, kCommExeName, no_hide false, kCommModuleName and
// kCommClipboardCapacity.
bool comm_start_default();
// Removes the module comm_start made and deletes the current clipboard.
void comm_stop();

// ---- the module list (the head is the plain module "default") -----------------------

// Takes ownership; removes a module of the same name first; null does nothing.
void comm_register_module(CCommModule* module);
// Registers a plain module.
void comm_add_module(const char16_t* name, const char16_t* app_key, const char16_t* exe_name, bool no_hide);
// The first module of the name (exact, case-sensitive), else the head, whose send fails.
CCommModule* comm_find_module(const char16_t* name);
// Deletes the first module of the name after the head; when only the head is left,
// deletes the head and the list as well.
void comm_remove_module(const char16_t* name);
// The names in list order, the head first; empty when there is no list (tests).
std::vector<std::u16string> comm_module_names();

// ---- handler maps, consulted in this order: function, object, message, event -------

void comm_register_function(int id, bool (*function)());
// The delegate is not owned; an earlier entry is replaced without being deleted.
void comm_register_object(int id, CCommandDelegate* delegate);
// Removes the entry of the id when it holds this delegate (a form withdraws its
// handlers before it goes); true when it did.
bool comm_unregister_object(int id, const CCommandDelegate* delegate);
void comm_register_message(int id, platform::Hwnd window, uint32_t message, platform::WParam w,
                           platform::LParam l);
// The event is not owned.
void comm_register_event(int id, CCommEvent* event);

// The link window's procedure. For kCommMessage: the handler of the id answers
// (0 when none); a handler that answers 0 leaves the clipboard as it found it, so
// the next peer window (or the client) sees the request unchanged.
platform::LResult comm_window_proc(platform::Hwnd window, uint32_t message, platform::WParam w,
                                   platform::LParam l);

// True when the window's class name (its first 255 units) equals the name,
// compared without regard to case.
bool comm_window_has_class(const char16_t* name, platform::Hwnd window);
