// Scripted runs: the parser, the query for a named control, and the runner the
// screen serves from the interface thread's message retrieval.
#include "platform/screen/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window/state.h"

namespace platform {

namespace {

// Pairs a script key name with its virtual-key code; parse_key looks the name up in kKeyNames with
// an exact, case-sensitive match, so "enter" matches nothing here.
struct KeyName {
    const char* name;
    uint32_t vk;
};
constexpr KeyName kKeyNames[] = {
    {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Space", VK_SPACE},   {"Backspace", VK_BACK},
    {"Tab", VK_TAB},      {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Home", VK_HOME},
    {"End", VK_END},      {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT}, {"Up", VK_UP},
    {"Down", VK_DOWN},    {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Apps", VK_APPS},
};

// Splits on any whitespace, '\r' included, so CRLF lines need no trimming; a blank line gives an
// empty vector, which parse_script skips.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The whole text must be a decimal int32: blanks, a '+' or trailing characters fail, and
// out-of-range values fail too; with "12x" the 12 is already stored in *out when false comes back.
bool parse_int(const std::string& text, int32_t* out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

// A key name: a table name, a letter or digit, F1-F24, Button1-Button8.
bool parse_key(const std::string& name, ScriptStep* step) {
    for (const KeyName& k : kKeyNames)
        if (name == k.name) {
            step->kind = ScriptStep::Kind::Key;
            step->code = k.vk;
            return true;
        }
    // One letter or digit becomes its upper-case character code, e.g. "a" gives 0x41; a lone "F"
    // is caught here as the letter, before the F-key rule.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        step->kind = ScriptStep::Kind::Key;
        step->code = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(name[0])));
        return true;
    }
    int32_t n = 0;
    // "F5" gives VK_F1 + 4; "F0" and "F25" fail the range check.
    if (name.size() > 1 && name[0] == 'F' && parse_int(name.substr(1), &n) && n >= 1 && n <= 24) {
        step->kind = ScriptStep::Kind::Key;
        step->code = VK_F1 + static_cast<uint32_t>(n - 1);
        return true;
    }
    // A prefix test: "Button3" stores the raw number 3, not a key code; a bare "Button" fails
    // because parse_int rejects the empty rest.
    if (name.rfind("Button", 0) == 0 && parse_int(name.substr(6), &n) && n >= 1 && n <= 8) {
        step->kind = ScriptStep::Kind::Button;
        step->code = static_cast<uint32_t>(n);
        return true;
    }
    return false;
}

// Seconds as a plain decimal number ("2", "0.25"), at most an hour.
bool parse_seconds(const std::string& text, uint32_t* ms) {
    double seconds = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    // The fixed format rejects exponents; !(seconds >= 0) also turns down a NaN, and the 3600
    // limit an infinity. Example: "0.25" gives 250 ms, "0.0004" rounds to 0.
    if (ec != std::errc() || end != text.data() + text.size() || !(seconds >= 0) || seconds > 3600)
        return false;
    *ms = static_cast<uint32_t>(std::lround(seconds * 1000));
    return true;
}

// The line after its first word, without the blanks around it.
std::string_view rest_of_line(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    // Skips leading blanks, then the verb, then the blanks after it, and trims trailing blanks, so
    // "  type  a  b \r" gives "a  b" with its inner spacing kept.
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(kBlanks)));
    line.remove_prefix(std::min(line.size(), line.find_first_of(kBlanks)));
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(kBlanks)));
    return line.substr(0, line.find_last_not_of(kBlanks) + 1);
}

// A hold's words after the verb: X Y or NAME, then the seconds if given.
bool parse_hold(const std::vector<std::string>& words, ScriptStep* step) {
    std::vector<std::string> args(words.begin() + 1, words.end());
    // The default hold is one second when no seconds are given.
    step->wait_ms = 1000;
    // The last word is taken as seconds for three words (X Y S) or for two whose first is not a
    // number (NAME S). Example: "hold 10 20" is a point held 1000 ms, and "hold OK 2" holds OK for
    // 2000 ms.
    if (args.size() == 3 || (args.size() == 2 && !parse_int(args[0], &step->at.x))) {
        if (!parse_seconds(args.back(), &step->wait_ms)) return false;
        args.pop_back();
    }
    if (args.size() == 2) {
        step->kind = ScriptStep::Kind::HoldPoint;
        return parse_int(args[0], &step->at.x) && parse_int(args[1], &step->at.y);
    }
    int32_t number = 0;
    // A lone whole number is refused rather than read as a control name, as are zero or four and
    // more words.
    if (args.size() != 1 || parse_int(args[0], &number)) return false;
    step->kind = ScriptStep::Kind::HoldName;
    step->name = from_utf8(args[0]);
    return true;
}

// One line into a step; false with the reason.
bool parse_line(std::string_view line, const std::vector<std::string>& words, ScriptStep* step,
                std::string* why) {
    // words is never empty here: parse_script skips empty lines before calling.
    const std::string& verb = words[0];
    size_t args = words.size() - 1;
    if (verb == "hold") {
        if (!parse_hold(words, step)) {
            *why = "hold takes X Y or a control name, then seconds from 0 to 3600 if not 1";
            return false;
        }
        return true;
    }
    if (verb == "menu" || verb == "type" || verb == "mark") {
        if (args == 0) {
            *why = verb == "menu"   ? "menu takes the label of an entry or a button"
                   : verb == "type" ? "type takes the text to type"
                                    : "mark takes the text to write";
            return false;
        }
        step->kind = verb == "menu"   ? ScriptStep::Kind::Menu
                     : verb == "type" ? ScriptStep::Kind::Type
                                      : ScriptStep::Kind::Mark;
        // The text comes from the raw line, not from words, so runs of blanks inside it are typed
        // or written as they stand; words only show that something follows the verb.
        step->name = from_utf8(rest_of_line(line));
        return true;
    }
    if (verb == "tap") {
        if (args == 2) {
            if (!parse_int(words[1], &step->at.x) || !parse_int(words[2], &step->at.y)) {
                *why = "tap takes two whole numbers X Y";
                return false;
            }
            step->kind = ScriptStep::Kind::TapPoint;
            return true;
        }
        int32_t number = 0;
        // A single word that is not a whole number names a control; "tap 5" falls through to the
        // error.
        if (args == 1 && !parse_int(words[1], &number)) {
            step->kind = ScriptStep::Kind::TapName;
            step->name = from_utf8(words[1]);
            return true;
        }
        *why = "tap takes X Y or a control name";
        return false;
    }
    if (verb == "key") {
        if (args != 1 || !parse_key(words[1], step)) {
            *why =
                "key takes one key name (a letter or digit, Enter, Escape, Up, F1-F24, Button1-Button8, ...)";
            return false;
        }
        return true;
    }
    if (verb == "wait") {
        if (args != 1 || !parse_seconds(words[1], &step->wait_ms)) {
            *why = "wait takes a number of seconds from 0 to 3600";
            return false;
        }
        step->kind = ScriptStep::Kind::Wait;
        return true;
    }
    if (verb == "dump") {
        const std::string& path = args == 1 ? words[1] : std::string();
        // At least one character must come before the case-sensitive ".png", and the name is one
        // word, so it cannot contain blanks.
        if (path.size() < 5 || path.compare(path.size() - 4, 4, ".png") != 0) {
            *why = "dump takes one file name ending in .png";
            return false;
        }
        step->kind = ScriptStep::Kind::Dump;
        step->path = path;
        return true;
    }
    if (verb == "close") {
        if (args != 0) {
            *why = "close takes nothing";
            return false;
        }
        step->kind = ScriptStep::Kind::Close;
        return true;
    }
    *why = "unknown step \"" + verb + "\" (tap, hold, menu, type, key, wait, dump, close, mark)";
    return false;
}

// The window and its descendants, parents first.
std::vector<Hwnd> with_descendants(Hwnd top) {
    // A breadth-first walk: pending is used as a queue, so the order is the top window, its
    // children, then grandchildren. A handle that find_locked no longer knows is dropped together
    // with its subtree.
    std::vector<Hwnd> out;
    win::State& s = win::state();
    // The state lock is held only for the walk; the handles are returned before find_named_control
    // sends them messages.
    std::lock_guard lock(s.mutex);
    std::vector<Hwnd> pending{top};
    while (!pending.empty()) {
        Hwnd h = pending.front();
        pending.erase(pending.begin());
        win::Window* w = win::find_locked(h);
        if (!w) continue;
        out.push_back(h);
        pending.insert(pending.end(), w->children.begin(), w->children.end());
    }
    return out;
}

// The soft-key bar of the foreground form; false when it has none shown.
bool foreground_bar(MenuBarState* bar) {
    const Hwnd foreground = get_foreground_window();
    Hwnd found;
    // The callback returns false once a match is found, which ends the enumeration at the first
    // visible "TolvaneMenuBar" child of the foreground window.
    enum_windows([&](Hwnd h) {
        if (get_parent(h) == foreground && is_window_visible(h) && get_class_name(h) == u"TolvaneMenuBar")
            found = h;
        return !found;
    });
    return foreground && found && get_menu_bar_state(found, bar);
}

}  // namespace

// Splits the text on '\n'. The <= lets the piece after the last newline be parsed too, and every
// line counts toward number, blank and '#' lines included, so errors name the file's own line. A
// '#' counts only as a line's first word: "tap 1 2 # x" has four arguments and fails. On failure,
// steps keeps the steps parsed before the bad line.
bool parse_script(std::string_view text, std::vector<ScriptStep>* steps, std::string* error) {
    steps->clear();
    int32_t number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        std::vector<std::string> words = split_words(line);
        if (words.empty() || words[0][0] == '#') continue;
        ScriptStep step;
        step.line = number;
        std::string why;
        if (!parse_line(line, words, &step, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        steps->push_back(std::move(step));
    }
    return true;
}

// Asks each window of the foreground tree, parents first, for the named control's rectangle; the
// first answer of 1 wins. Example: a client rectangle {10, 20, 50, 40} gives the centre (30, 30),
// which is then mapped to the screen. A window whose mapping fails is skipped and the search goes
// on.
bool find_named_control(std::u16string_view name, Point* centre) {
    Hwnd foreground = get_foreground_window();
    if (!foreground) return false;
    for (Hwnd h : with_descendants(foreground)) {
        ControlRectQuery query{name, {}};
        if (send_message(h, WM_QUERY_CONTROL_RECT, 0, reinterpret_cast<LParam>(&query)) != 1) continue;
        Point p{(query.rect.left + query.rect.right) / 2, (query.rect.top + query.rect.bottom) / 2};
        if (!client_to_screen(h, &p)) continue;
        *centre = p;
        return true;
    }
    return false;
}

namespace screen {

// An unset or empty variable means no script run. On an unreadable file or a bad line, _Exit(2)
// ends the process without running destructors or atexit handlers, which is why stderr is flushed
// first.
std::unique_ptr<ScriptRunner> ScriptRunner::from_environment() {
    const char* file = std::getenv("TOLVANE_SCRIPT");
    if (!file || !*file) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Tolvane: TOLVANE_SCRIPT %s cannot be read\n", file);
        std::fflush(stderr);
        std::_Exit(2);
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The constructor is private, so make_unique cannot reach it.
    auto runner = std::unique_ptr<ScriptRunner>(new ScriptRunner);
    runner->file_ = file;
    std::string error;
    if (!parse_script(text.str(), &runner->steps_, &error)) {
        std::fprintf(stderr, "Tolvane: TOLVANE_SCRIPT %s %s\n", file, error.c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    return runner;
}

// Outside a wait, a pending step asks for no sleep at all (0). During a wait, the time to due_ is
// clamped to [0, timeout_ms]. The unsigned difference read as int32 survives the clock wrapping:
// with due_ 5 and now 0xFFFFFFFB, left is 10.
int32_t ScriptRunner::wait_limit(int32_t timeout_ms) const {
    if (!waiting_) return next_ < steps_.size() ? 0 : timeout_ms;
    int32_t left = static_cast<int32_t>(due_ - win::now());
    return std::max(0, std::min(timeout_ms, left));
}

// Runs at most one step per call, so whatever a step queued is handled before the next step
// starts.
void ScriptRunner::on_idle() {
    if (waiting_) {
        if (static_cast<int32_t>(due_ - win::now()) > 0) return;
        waiting_ = false;
        // A long hold's release takes the place of a step on this turn.
        if (releasing_) {
            // The hold's pen goes up; the next step comes once that is handled.
            releasing_ = false;
            input_stylus(StylusAction::Up, release_at_);
            return;
        }
    }
    if (next_ >= steps_.size()) return;
    // next_ moves on before the step runs.
    const ScriptStep& step = steps_[next_++];
    switch (step.kind) {
        case ScriptStep::Kind::TapPoint:
            screen_tap(step.at);
            break;
        case ScriptStep::Kind::TapName: {
            Point at;
            // fail never returns, so the tap below never uses an unset point.
            if (!find_named_control(step.name, &at))
                fail(step, "no control of that name on the foreground form");
            screen_tap(at);
            break;
        }
        case ScriptStep::Kind::HoldPoint:
        case ScriptStep::Kind::HoldName: {
            Point at = step.at;
            if (step.kind == ScriptStep::Kind::HoldName && !find_named_control(step.name, &at))
                fail(step, "no control of that name on the foreground form");
            const uint32_t down = win::now();
            input_stylus(StylusAction::Down, at);
            waiting_ = true;
            due_ = down + step.wait_ms;
            // A window deciding whether the pen is held keeps this thread until the
            // hold time is up: a shorter hold's release is queued at once, stamped
            // with its time.
            if (step.wait_ms < gesture_hold_time_ms) {
                win::input_stylus_at(StylusAction::Up, at, due_);
            } else {
                releasing_ = true;
                release_at_ = at;
            }
            break;
        }
        case ScriptStep::Kind::Menu:
            choose_menu(step);
            break;
        case ScriptStep::Kind::Type:
            // Sent one UTF-16 unit at a time, so a character outside the BMP goes as two surrogate
            // halves.
            for (char16_t c : step.name)
                input_char(c);
            break;
        case ScriptStep::Kind::Key:
            screen_key(step.code);
            break;
        case ScriptStep::Kind::Button:
            // The hardware button goes down and up at once, with no wait between.
            input_button(static_cast<int32_t>(step.code), true);
            input_button(static_cast<int32_t>(step.code), false);
            break;
        case ScriptStep::Kind::Wait:
            waiting_ = true;
            due_ = win::now() + step.wait_ms;
            break;
        case ScriptStep::Kind::Dump:
            if (!dump_shown_png(from_utf8(step.path)))
                fail(step, "the screen cannot be written to " + step.path);
            break;
        case ScriptStep::Kind::Mark: {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            // Writes the text, then the wall-clock seconds and zero-padded microseconds, e.g.
            // 345000 ns shows as ".000345".
            std::fprintf(stderr, "%s %lld.%06ld\n", to_utf8(step.name).c_str(), static_cast<long long>(now.tv_sec),
                         now.tv_nsec / 1000);
            std::fflush(stderr);
            break;
        }
        case ScriptStep::Kind::Close: {
            Hwnd foreground = get_foreground_window();
            // The close is posted, not sent, so it is handled after this step returns.
            if (!foreground || !post_message(foreground, WM_CLOSE))
                fail(step, "no foreground window to close");
            break;
        }
    }
}

void ScriptRunner::choose_menu(const ScriptStep& step) const {
    // The label is quoted only for the failure messages.
    std::string label = "\"";
    label += to_utf8(step.name);
    label += '"';
    switch (choose_popup_menu_item(step.name)) {
        case MenuPick::Chosen:
        case MenuPick::Opened:
            return;
        case MenuPick::Disabled:
            // fail does not return, so the Disabled and NotFound cases never fall into the next
            // case.
            fail(step, "the menu entry " + label + " is disabled");
        case MenuPick::NotFound:
            fail(step, "the open menu has no entry " + label);
        case MenuPick::NoMenu:
            break;
    }
    MenuBarState bar;
    if (!foreground_bar(&bar)) fail(step, "no menu is open and the foreground form has no soft-key bar");
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const TbButton& b = bar.buttons[i];
        // Separators are skipped; a button matches on its exact label or tooltip, and the first
        // match wins. rects is indexed in step with buttons.
        if ((b.fs_style & TBSTYLE_SEP) || (b.label != step.name && b.tooltip != step.name)) continue;
        if (!(b.fs_state & TBSTATE_ENABLED)) fail(step, "the soft-key button " + label + " is disabled");
        const Rect& r = bar.rects[i];
        screen_tap(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return;
    }
    fail(step, "no menu is open and the soft-key bar has no button " + label);
}

void ScriptRunner::fail(const ScriptStep& step, const std::string& why) const {
    // Names the script file and the step's line in the file, so it points at the source line, not
    // at the step's position.
    std::fprintf(stderr, "Tolvane: TOLVANE_SCRIPT %s line %d: %s\n", file_.c_str(), step.line, why.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

}  // namespace screen

}  // namespace platform
