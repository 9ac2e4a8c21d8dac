// The handheld's message numbers and the flags of the window calls, with its values.
#pragma once

#include <cstdint>

namespace platform {

// ---- messages -----------------------------------------------------------------------
inline constexpr uint32_t WM_NULL = 0x0000;
// Message numbers are plain values matched by equality; only the FIRST/LAST pairs below mark
// ranges, tested with inclusive bounds.
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_ENABLE = 0x000A;
inline constexpr uint32_t WM_SETTEXT = 0x000C;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
inline constexpr uint32_t WM_COPYDATA = 0x004A;
// WM_KEYFIRST..WM_KEYLAST spans 0x100..0x108. It takes in WM_CHAR, the two system key messages and
// WM_SYSCHAR (0x106), but not WM_IME_COMPOSITION (0x10F).
inline constexpr uint32_t WM_KEYFIRST = 0x0100;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_KEYLAST = 0x0108;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
// WM_MOUSEFIRST..WM_MOUSELAST spans 0x200..0x209. WM_CAPTURECHANGED (0x215) lies past it, so a
// mouse range test does not catch it.
inline constexpr uint32_t WM_MOUSEFIRST = 0x0200;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_MOUSELAST = 0x0209;
inline constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
inline constexpr uint32_t WM_HOTKEY = 0x0312;
// The toolbar, calendar and picker messages below lie above WM_USER (0x0400): TB_DELETEBUTTON is
// 0x0416 and MCM_GETCURSEL is 0x1001.
inline constexpr uint32_t WM_USER = 0x0400;

// ---- window styles, class styles, window longs ---------------------------------------
inline constexpr uint32_t WS_POPUP = 0x80000000;
// Styles are single bits OR'd into the word read with GWL_STYLE, e.g. WS_CHILD | WS_VISIBLE =
// 0x50000000.
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// WS_EX_ bits belong to the separate GWL_EXSTYLE word. WS_EX_NOACTIVATE (0x08000000) has the value
// of WS_DISABLED, so a bit put in the wrong word reads as the other flag.
inline constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;  // never activated by showing or a tap

// Class styles are bits of the window class, separate from the window's own style word.
inline constexpr uint32_t CS_VREDRAW = 0x0001;
inline constexpr uint32_t CS_HREDRAW = 0x0002;
inline constexpr uint32_t CS_DBLCLKS = 0x0008;

// Negative indices, so they cannot be confused with zero-or-positive offsets into a window's extra
// bytes.
inline constexpr int32_t GWL_STYLE = -16;
inline constexpr int32_t GWL_EXSTYLE = -20;
inline constexpr int32_t GWL_USERDATA = -21;

// INT32_MIN, the least int32 value, so it is not taken for a real position or size.
inline constexpr int32_t CW_USEDEFAULT = INT32_MIN;

// ---- show, position, activation, peek ------------------------------------------------
inline constexpr int32_t SW_HIDE = 0;
// Show commands are whole values, not bits. SW_SHOW (5) equals SW_SHOWNORMAL | SW_SHOWNOACTIVATE
// (1 | 4) yet means neither, so compare them by equality.
inline constexpr int32_t SW_SHOWNORMAL = 1;
inline constexpr int32_t SW_SHOWNOACTIVATE = 4;
inline constexpr int32_t SW_SHOW = 5;
inline constexpr int32_t SW_SHOWNA = 8;

// Position flags are bits: SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER (0x0007) keeps size, place and
// stacking, leaving only what flags like SWP_SHOWWINDOW ask for.
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
inline constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;

// WA_INACTIVE is 0, so it is tested by equality, not as a bit.
inline constexpr uint32_t WA_INACTIVE = 0;
inline constexpr uint32_t WA_ACTIVE = 1;
inline constexpr uint32_t WA_CLICKACTIVE = 2;

// PM_NOREMOVE is 0: a peek leaves the message queued unless PM_REMOVE is given.
inline constexpr uint32_t PM_NOREMOVE = 0;
inline constexpr uint32_t PM_REMOVE = 1;

inline constexpr uint32_t SIZE_RESTORED = 0;
inline constexpr uint32_t MK_LBUTTON = 0x0001;

// ---- settings changes -----------------------------------------------------------------
inline constexpr uint32_t SPI_SETWORKAREA = 47;
inline constexpr uint32_t SPI_SETSIPINFO = 224;
inline constexpr uint32_t SETTINGCHANGE_RESET = 0x3002;

// ---- keys ----------------------------------------------------------------------------
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_PRIOR = 0x21;
inline constexpr uint32_t VK_NEXT = 0x22;
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_LWIN = 0x5B;
inline constexpr uint32_t VK_APPS = 0x5D;
// Fn is VK_F1 + n - 1: VK_F10 below is 0x70 + 9 = 0x79, and F24 is 0x87.
inline constexpr uint32_t VK_F1 = 0x70;
inline constexpr uint32_t VK_APP1 = 0xC1;  // the hardware buttons: VK_APP1 .. VK_APP1 + 7

// Hot-key modifiers are bits 0x1..0x8. MOD_KEYUP (0x1000) sits apart, so masking with 0xF keeps
// the modifiers alone.
inline constexpr uint32_t MOD_ALT = 0x0001;
inline constexpr uint32_t MOD_CONTROL = 0x0002;
inline constexpr uint32_t MOD_SHIFT = 0x0004;
inline constexpr uint32_t MOD_WIN = 0x0008;
inline constexpr uint32_t MOD_KEYUP = 0x1000;

// ---- message boxes, menus, gestures ----------------------------------------------------
inline constexpr uint32_t MB_OK = 0x0000;
// Button sets are values in the low bits (0, 1, 4), and icons lie above them, so MB_OKCANCEL |
// MB_ICONERROR is 0x11.
inline constexpr uint32_t MB_OKCANCEL = 0x0001;
inline constexpr uint32_t MB_YESNO = 0x0004;
// Results of a message box, one for each button it can show.
inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;

// MF_STRING is 0, the plain item kind. The rest are bits, e.g. MF_STRING | MF_GRAYED | MF_CHECKED
// = 0x0009.
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;
inline constexpr uint32_t TPM_RETURNCMD = 0x0100;

inline constexpr int32_t GN_CONTEXTMENU = 1000;

// ---- used by the forms, menus and shell calls: system keys, borders, box icons, menu
// alignment, input panel, toolbar buttons, full screen, the title-bar OK button -------
inline constexpr uint32_t WM_SYSCHAR = 0x0106;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t MB_ICONERROR = 0x0010;
// Horizontal (0, 4, 8) and vertical (0, 16, 32) alignment are separate fields OR'd together. Left
// and top are 0, so TPM_CENTERALIGN | TPM_BOTTOMALIGN is 36 and the defaults need no flag.
inline constexpr uint32_t TPM_LEFTALIGN = 0;
inline constexpr uint32_t TPM_CENTERALIGN = 4;
inline constexpr uint32_t TPM_RIGHTALIGN = 8;
inline constexpr uint32_t TPM_TOPALIGN = 0;
inline constexpr uint32_t TPM_VCENTERALIGN = 16;
inline constexpr uint32_t TPM_BOTTOMALIGN = 32;
// The read counterpart of SPI_SETSIPINFO, one number above it.
inline constexpr uint32_t SPI_GETSIPINFO = 225;
inline constexpr uint32_t SIPF_ON = 0x0001;
// Toolbar button state and style bytes are built from these bits: TBSTATE_ENABLED |
// TBSTATE_PRESSED is 6.
inline constexpr uint8_t TBSTATE_ENABLED = 4;
inline constexpr uint8_t TBSTYLE_SEP = 1;
inline constexpr uint8_t TBSTYLE_DROPDOWN = 8;
inline constexpr uint8_t TBSTYLE_AUTOSIZE = 16;
inline constexpr uint8_t TBSTYLE_NO_DROPDOWN_ARROW = 128;
// Full-screen flags come in show/hide pairs of separate bits, so one call may set the task bar and
// the input-panel button together, e.g. SHFS_HIDETASKBAR | SHFS_SHOWSIPBUTTON = 6.
inline constexpr uint32_t SHFS_SHOWTASKBAR = 1;
inline constexpr uint32_t SHFS_HIDETASKBAR = 2;
inline constexpr uint32_t SHFS_SHOWSIPBUTTON = 4;
inline constexpr uint32_t SHFS_HIDESIPBUTTON = 8;
// The soft-key bar: its toolbar messages, the system command F10 asks it for, and
// the command of the one button its templates hold.
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t SC_KEYMENU = 0xF100;
inline constexpr uint32_t VK_F10 = 0x79;
inline constexpr uint32_t TB_DELETEBUTTON = 0x0416;
inline constexpr uint32_t TB_BUTTONCOUNT = 0x0418;
inline constexpr uint32_t TB_INSERTBUTTON = 0x0443;
inline constexpr uint8_t TBSTATE_PRESSED = 2;
inline constexpr uint32_t SHDB_SHOW = 1;
inline constexpr uint32_t SHDB_HIDE = 2;
// Keys of a desktop keyboard beyond the handheld's own: lock and print keys, the
// number pad, F9-F24 (VK_F1 + n - 1) and the punctuation keys (by their place on the
// keyboard; the character comes with the key).
inline constexpr uint32_t VK_PAUSE = 0x13;
inline constexpr uint32_t VK_CAPITAL = 0x14;
inline constexpr uint32_t VK_SNAPSHOT = 0x2C;
inline constexpr uint32_t VK_RWIN = 0x5C;
// VK_NUMPAD0 + 9 is 0x69, right before VK_MULTIPLY (0x6A).
inline constexpr uint32_t VK_NUMPAD0 = 0x60;  // .. VK_NUMPAD0 + 9
inline constexpr uint32_t VK_MULTIPLY = 0x6A;
inline constexpr uint32_t VK_ADD = 0x6B;
inline constexpr uint32_t VK_SUBTRACT = 0x6D;
inline constexpr uint32_t VK_DECIMAL = 0x6E;
inline constexpr uint32_t VK_DIVIDE = 0x6F;
inline constexpr uint32_t VK_NUMLOCK = 0x90;
inline constexpr uint32_t VK_SCROLL = 0x91;
inline constexpr uint32_t VK_OEM_1 = 0xBA;  // ;:
inline constexpr uint32_t VK_OEM_PLUS = 0xBB;
inline constexpr uint32_t VK_OEM_COMMA = 0xBC;
inline constexpr uint32_t VK_OEM_MINUS = 0xBD;
inline constexpr uint32_t VK_OEM_PERIOD = 0xBE;
inline constexpr uint32_t VK_OEM_2 = 0xBF;  // /?
inline constexpr uint32_t VK_OEM_3 = 0xC0;  // `~
inline constexpr uint32_t VK_OEM_4 = 0xDB;  // [{
inline constexpr uint32_t VK_OEM_5 = 0xDC;  // \|
inline constexpr uint32_t VK_OEM_6 = 0xDD;  // ]}
inline constexpr uint32_t VK_OEM_7 = 0xDE;  // '"
inline constexpr uint32_t VK_OEM_102 = 0xE2;  // <> beside the left Shift

// The month calendar ("SysMonthCal32") and the date-time picker ("SysDateTimePick32"):
// values travel as a SystemTime whose address is lParam.
inline constexpr uint32_t ICC_DATE_CLASSES = 0x100;
inline constexpr uint32_t DTS_TIMEFORMAT = 0x9;
// MCM_GETCURSEL/MCM_SETCURSEL share 0x1001/0x1002 with DTM_GETSYSTEMTIME/DTM_SETSYSTEMTIME, so the
// class of the window receiving the message tells which one is meant, never the number.
inline constexpr uint32_t MCM_GETCURSEL = 0x1001;
inline constexpr uint32_t MCM_SETCURSEL = 0x1002;
inline constexpr uint32_t MCM_GETMINREQRECT = 0x1009;  // lParam: a Rect
inline constexpr uint32_t MCM_SETCOLOR = 0x100A;       // wParam MCSC_*, lParam the colour
inline constexpr uint32_t DTM_GETSYSTEMTIME = 0x1001;
inline constexpr uint32_t DTM_SETSYSTEMTIME = 0x1002;  // wParam GDT_VALID
inline constexpr uint32_t DTM_SETMCCOLOR = 0x1006;  // wParam MCSC_*, lParam the colour
inline constexpr uint32_t DTM_GETMONTHCAL = 0x1008;
inline constexpr int32_t GDT_ERROR = -1;
inline constexpr int32_t GDT_VALID = 0;
// MCSC_ values are indices of colour parts (0..4), not bits: each set-colour message changes one
// part.
inline constexpr uint32_t MCSC_BACKGROUND = 0;
inline constexpr uint32_t MCSC_TEXT = 1;
inline constexpr uint32_t MCSC_TITLEBK = 2;
inline constexpr uint32_t MCSC_TITLETEXT = 3;
inline constexpr uint32_t MCSC_MONTHBK = 4;

}  // namespace platform
