// Scripted runs, a test tool: TOLVANE_SCRIPT=FILE drives a run of a program from a
// file of steps, one a line, headless or with the SDL display. screen_open reads the
// file; a malformed line ends the program at once with an error naming the file and
// the line. The steps then run from the interface thread's message retrieval, one
// each time everything queued has been handled (so a dump shows the settled screen):
//
//   tap X Y        a tap at a screen point
//   tap NAME       a tap at the centre of the control of that skin name on the
//                  foreground form (its window, or one of its child windows, answers
//                  WM_QUERY_CONTROL_RECT)
//   key NAME       a key press and release: a letter or digit, Enter, Escape, Space,
//                  Backspace, Tab, Delete, Insert, Home, End, PageUp, PageDown, Up,
//                  Down, Left, Right, Apps, F1-F24; Button1-Button8 press the
//                  hardware buttons
//   hold X Y [SECONDS]
//   hold NAME [SECONDS]
//                  the pen put down at a screen point (or the named control's
//                  centre), held still and lifted after that long (default 1): a
//                  tap-and-hold
//   menu LABEL     the entry with that text in the open popup menu, or in one of its
//                  sub-menus (opened on the way); with no popup open, the button of
//                  the foreground form's soft-key bar with that label or tooltip,
//                  tapped (a drop-down button opens its menu)
//   type TEXT      the text as typed characters (the rest of the line)
//   wait SECONDS   the next step no sooner than that (a decimal number, up to 3600)
//   dump FILE.png  what the screen shows as PNG (with the display, the frame read
//                  back from its window, so it shows what the user sees)
//   close          the close request (WM_CLOSE) to the foreground window
//   mark TEXT      TEXT (the rest of the line) and the wall-clock time in seconds
//                  since 1970, to the microsecond, as one line on standard error:
//                  what a measurement from outside times (a first step's mark
//                  follows the first frame the settled screen presents)
//
// Blank lines and lines starting with "#" are skipped. A step that cannot be done
// (no control of the name, no menu entry or bar button of the label or a disabled
// one, a dump that cannot be written, no foreground window to close) ends the
// program with an error as well. After the last step the program
// runs on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"

namespace platform {

struct ScriptStep {
    enum class Kind { TapPoint, TapName, HoldPoint, HoldName, Menu, Type, Key, Button, Wait, Dump, Close, Mark };
    Kind kind = Kind::TapPoint;
    int32_t line = 0;      // in the file, from 1
    Point at;              // TapPoint, HoldPoint
    std::u16string name;   // TapName, HoldName: the control; Menu: the label; Type, Mark: the text
    uint32_t code = 0;     // Key: the virtual key; Button: 1-8
    uint32_t wait_ms = 0;  // Wait; HoldPoint, HoldName: how long the pen stays down
    std::string path;      // Dump (UTF-8)
};

// Reads a script's text. False with "line N: why" in *error for the first malformed line.
[[nodiscard]] bool parse_script(std::string_view text, std::vector<ScriptStep>* steps, std::string* error);

// Asks a form window for the rectangle of its control named `name`; lParam points at
// this record. A window that has it fills `rect` (its client coordinates) and
// answers 1. Below WM_USER, so no other process can send it.
struct ControlRectQuery {
    std::u16string_view name;
    Rect rect;
};
inline constexpr uint32_t WM_QUERY_CONTROL_RECT = 0x03F0;

// The screen point at the centre of the named control on the foreground window (or
// a child window of it); false when none answers. Interface thread.
bool find_named_control(std::u16string_view name, Point* centre);

}  // namespace platform
