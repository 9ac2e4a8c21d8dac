#include "link/comm_module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "base/utf.h"
#include "link/comm_clipboard.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace {

struct MessageEntry {
    platform::Hwnd window;
    uint32_t message = 0;
    platform::WParam w = 0;
    platform::LParam l = 0;
};

// The list: the head module first, then the registered ones in order. Null until
// first used, and again once only the head was left.
std::unique_ptr<std::vector<std::unique_ptr<CCommModule>>> g_modules;
std::map<int, bool (*)()> g_functions;
std::map<int, CCommandDelegate*> g_objects;
std::map<int, MessageEntry> g_messages;
std::map<int, CCommEvent*> g_events;
std::u16string g_started_name;

std::vector<std::unique_ptr<CCommModule>>& modules() {
    if (!g_modules) {
        g_modules = std::make_unique<std::vector<std::unique_ptr<CCommModule>>>();
        g_modules->push_back(std::make_unique<CCommModule>(u"default", nullptr, nullptr, false));
    }
    return *g_modules;
}

std::optional<std::u16string> optional_text(const char16_t* text) {
    return text ? std::optional<std::u16string>(text) : std::nullopt;
}

// True when a window of another process (a peer) has the class.
bool peer_window_exists(const std::u16string& name) {
    bool found = false;
    platform::enum_windows([&](platform::Hwnd h) {
        found = (h.id & platform::kForeignWindowBit) && comm_window_has_class(name.c_str(), h);
        return !found;
    });
    return found;
}

// The program to start: only an absolute folder, and a regular executable in it
// that neither its group nor others may change, so no other user can put a
// program of theirs in its place. Empty when refused (the reason is logged).
std::string checked_program(const std::u16string& folder, const std::u16string& exe_name) {
    const std::string dir = liba::to_utf8(folder);
    auto refuse = [](const std::string& path, const char* why) {
        os::get_log() << "link: peer program " << path.c_str() << " refused: " << why << "\n";
        return std::string();
    };
    if (dir.empty() || dir[0] != '/') return refuse(dir, "the install folder is not an absolute path");
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse(dir, "no such folder");
    const std::string name = liba::to_utf8(exe_name);
    if (name.empty() || name.find('/') != std::string::npos) return refuse(name, "not a file name");
    const std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(path, "not a regular file");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return refuse(path, "writable by group or others");
    if (::access(path.c_str(), X_OK) != 0) return refuse(path, "not executable");
    return path;
}

// A copy of the whole stack, so that a handler that fails can leave it as it was.
struct StackSnapshot {
    bool taken = false;
    std::vector<uint8_t> bytes;
};

// Read only: a client may be pushing its next request while a request it gave up
// on reaches the handler.
StackSnapshot take_snapshot(CCommClipboard* clipboard) {
    StackSnapshot snapshot;
    unsigned used = 0;
    if (!clipboard->get_used(&used)) return snapshot;
    snapshot.bytes.resize(used);
    snapshot.taken = clipboard->peek(snapshot.bytes.data(), used);
    return snapshot;
}

void restore_snapshot(CCommClipboard* clipboard, const StackSnapshot& snapshot) {
    if (!snapshot.taken) return;
    if (!clipboard->clear() ||
        !clipboard->push(snapshot.bytes.data(), static_cast<unsigned>(snapshot.bytes.size())))
        os::get_log() << "link: the stack could not be restored after an unanswered command\n";
}

struct SendResult {
    platform::LResult result = 0;
    bool timed_out = false;  // the window is there but did not answer in time
};

// One command to one window. A window of another process is asked through the ipc
// layer, which tells a window that went (or a process that ended) meanwhile from
// one that is stuck; a window of ours that is still there after a failed send is stuck.
SendResult send_command(platform::Hwnd window, int id, uint32_t timeout_ms) {
    SendResult sent;
    const auto w = static_cast<platform::WParam>(id);
    if (window.id & platform::kForeignWindowBit) {
        int64_t result = 0;
        const auto status =
            platform::ipc_send_message(window.id, kCommMessage, w, 0, nullptr, timeout_ms, &result);
        sent.timed_out = status == platform::IpcSend::timeout;
        if (status == platform::IpcSend::ok) sent.result = static_cast<platform::LResult>(result);
    } else if (!platform::send_message_timeout(window, kCommMessage, w, 0, timeout_ms, &sent.result)) {
        sent.timed_out = platform::is_window(window);
    }
    return sent;
}

platform::LResult dispatch(int id) {
    if (auto f = g_functions.find(id); f != g_functions.end()) return f->second && f->second() ? 1 : 0;
    if (auto o = g_objects.find(id); o != g_objects.end()) return o->second && o->second->execute() ? 1 : 0;
    if (auto m = g_messages.find(id); m != g_messages.end())
        return platform::send_message(m->second.window, m->second.message, m->second.w, m->second.l);
    if (auto e = g_events.find(id); e != g_events.end()) return e->second && e->second->set() ? 1 : 0;
    return 0;
}

}  // namespace

// ---- modules --------------------------------------------------------------------------

CCommModule::CCommModule(const char16_t* name, const char16_t* app_key, const char16_t* exe_name, bool no_hide)
    : name_(name ? name : u""), app_key_(optional_text(app_key)), exe_name_(optional_text(exe_name)),
      no_hide_(no_hide) {}

bool CCommModule::start_peer() {
    if (!app_key_ || !exe_name_) return false;
    const auto key =
        platform::registry_open_key(platform::RegistryRoot::local_machine, u"Software\\Apps\\" + *app_key_);
    if (!key) return false;
    const auto folder = platform::registry_query_value(*key, kCommInstallDirValue);
    if (!folder || folder->type != platform::RegistryType::sz) return false;
    const std::string program = checked_program(folder->text, *exe_name_);
    if (program.empty()) return false;
    std::vector<std::string> args;
    if (!no_hide_) args.push_back(kCommHideArgument);
    std::string why;
    if (!platform::start_detached_process(program, args, &why)) {
        os::get_log() << "link: peer program " << program.c_str() << " did not start: " << why.c_str() << "\n";
        return false;
    }
    // The peer is ready once its link window is there; it may take a while to come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCommPeerStartWaitMs);
    while (!peer_window_exists(name_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

CWindowCommModule::CWindowCommModule(const char16_t* name, const char16_t* app_key, const char16_t* exe_name,
                                     bool no_hide)
    : CCommModule(name, app_key, exe_name, no_hide) {
    platform::WndClass wc;
    wc.name = get_name();
    wc.proc = comm_window_proc;
    (void)platform::register_class(wc);
    window_ = platform::create_window(0, get_name(), u"", platform::WS_DISABLED, 0, 0, 0, 0, {});
}

CWindowCommModule::~CWindowCommModule() {
    if (window_) platform::destroy_window(window_);
}

CWindowCommModule::Outcome CWindowCommModule::deliver(int id) {
    std::vector<platform::Hwnd> peers;
    platform::enum_windows([&](platform::Hwnd h) {
        if (h != window_ && comm_window_has_class(get_name().c_str(), h)) peers.push_back(h);
        return true;
    });
    for (platform::Hwnd peer : peers) {
        const SendResult sent = send_command(peer, id, get_send_timeout());
        if (sent.timed_out) return Outcome::timed_out;
        if (sent.result != 0) return Outcome::answered;
    }
    return Outcome::unanswered;
}

bool CWindowCommModule::send(int id) {
    timed_out_ = false;
    Outcome outcome = deliver(id);
    if (outcome == Outcome::unanswered) {
        (void)start_peer();
        outcome = deliver(id);
    }
    timed_out_ = outcome == Outcome::timed_out;
    return outcome == Outcome::answered;
}

// ---- event ------------------------------------------------------------------------------

bool CCommEvent::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
    return true;
}

void CCommEvent::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool CCommEvent::is_set() {
    std::lock_guard lock(mutex_);
    return set_;
}

bool CCommEvent::wait(uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return set_; });
}

// ---- starting and stopping ------------------------------------------------------------

bool comm_start(const char16_t* app_key, const char16_t* exe_name, bool no_hide, const char16_t* module_name,
                unsigned capacity) {
    comm_create_mmf_clipboard(capacity, kCommClipboardName);
    g_started_name = module_name ? module_name : u"";
    comm_register_module(new CWindowCommModule(module_name, app_key, exe_name, no_hide));
    return true;
}

bool comm_start_default() {
    return comm_start(kCommAppKey, kCommExeName, false, kCommModuleName, kCommClipboardCapacity);
}

void comm_stop() {
    comm_remove_module(g_started_name.c_str());
    comm_delete_clipboard();
}

// ---- module list ----------------------------------------------------------------------

void comm_register_module(CCommModule* module) {
    if (!module) return;
    std::unique_ptr<CCommModule> owned(module);
    comm_remove_module(owned->get_name().c_str());
    modules().push_back(std::move(owned));
}

void comm_add_module(const char16_t* name, const char16_t* app_key, const char16_t* exe_name, bool no_hide) {
    comm_register_module(new CCommModule(name, app_key, exe_name, no_hide));
}

CCommModule* comm_find_module(const char16_t* name) {
    auto& list = modules();
    const std::u16string_view wanted = name ? name : u"";
    for (const auto& module : list)
        if (module->get_name() == wanted) return module.get();
    return list.front().get();
}

void comm_remove_module(const char16_t* name) {
    if (!g_modules) return;
    auto& list = *g_modules;
    const std::u16string_view wanted = name ? name : u"";
    for (auto it = list.begin() + 1; it != list.end(); ++it) {
        if ((*it)->get_name() == wanted) {
            // Unlinked before it is deleted: a window destroyed by its destructor
            // never finds a half-removed module.
            std::unique_ptr<CCommModule> gone = std::move(*it);
            list.erase(it);
            break;
        }
    }
    if (list.size() == 1) g_modules.reset();
}

std::vector<std::u16string> comm_module_names() {
    std::vector<std::u16string> names;
    if (g_modules)
        for (const auto& module : *g_modules)
            names.push_back(module->get_name());
    return names;
}

// ---- handler maps -----------------------------------------------------------------------

void comm_register_function(int id, bool (*function)()) {
    g_functions[id] = function;
}

void comm_register_object(int id, CCommandDelegate* delegate) {
    g_objects[id] = delegate;
}

bool comm_unregister_object(int id, const CCommandDelegate* delegate) {
    auto it = g_objects.find(id);
    if (it == g_objects.end() || it->second != delegate) return false;
    g_objects.erase(it);
    return true;
}

void comm_register_message(int id, platform::Hwnd window, uint32_t message, platform::WParam w,
                           platform::LParam l) {
    g_messages[id] = MessageEntry{window, message, w, l};
}

void comm_register_event(int id, CCommEvent* event) {
    g_events[id] = event;
}

platform::LResult comm_window_proc(platform::Hwnd window, uint32_t message, platform::WParam w,
                                   platform::LParam l) {
    if (message != kCommMessage) return platform::default_window_proc(window, message, w, l);
    CCommClipboard* clipboard = comm_get_clipboard();
    const StackSnapshot snapshot = take_snapshot(clipboard);
    const uint64_t changes = clipboard->get_change_count();
    const platform::LResult result = dispatch(static_cast<int>(w));
    // A handler that found no request of its own changed nothing, and the stack is
    // left alone: it may hold the client's next request by now.
    if (result == 0 && clipboard->get_change_count() != changes) restore_snapshot(clipboard, snapshot);
    return result;
}

bool comm_window_has_class(const char16_t* name, platform::Hwnd window) {
    if (!name) return false;
    std::u16string cls = platform::get_class_name(window);
    if (cls.empty()) return false;
    if (cls.size() > 255) cls.resize(255);
    return liba::to_lower(cls) == liba::to_lower(std::u16string_view(name));
}
