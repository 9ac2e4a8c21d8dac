// The home screen's item interface: what a home-screen item library exports and the
// messages it exchanges with the home screen (`tolvane-today`, the host). The host
// loads the library, calls its `DllMain` with attach, then its item entry with an item
// record and the home-screen window; the entry returns the item window, a child of
// the home-screen window, which answers the item messages below. Before unloading,
// the host destroys the item window and calls `DllMain` with detach, so the item's
// teardown never runs from static destructors.
//
// ELF has no ordinals: both entries are found by name (kTodayItemEntryName,
// kTodayDllMainName), exported with C linkage. The host and the item share one
// instance of the platform layer: the host exports its symbols, the item takes them.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace platform {

class Dc;

// The item library's instance handle: the handle the host loaded it by.
using TodayInstance = const void*;

// The item record the host keeps for each item while it lives (TODAYLISTITEM). The
// item reads `fEnabled` and `hinstDLL`, and writes its height into `cyp` when asked
// by WM_TODAYCUSTOM_QUERYREFRESHCACHE (wParam points at this record).
struct TodayListItem {
    char16_t szName[32] = {};  // the item's name under the home screen's items key
    int32_t fEnabled = 0;      // the item is enabled
    TodayInstance hinstDLL = nullptr;
    int32_t cyp = 0;  // the item's height in pixels
};

// The record of TODAYM_DRAWWATERMARK (lParam points at it): the context to draw
// into, the rectangle (the item window's client rectangle) and the item window.
struct TodayDrawWatermarkInfo {
    Dc* hdc = nullptr;
    Rect rc;
    Hwnd hwnd;
};

// Sent by the item to the home-screen window: the colour asked for (wParam) as a
// colour value 0x00BBGGRR.
inline constexpr uint32_t TODAYM_GETCOLOR = WM_USER + 100;  // 0x464
inline constexpr uint32_t TODAYCOLOR_TEXT = 0x10000004;
// Sent by the item to the home-screen window: draw the home screen's background into
// the record's context and rectangle, as it lies under the record's window.
inline constexpr uint32_t TODAYM_DRAWWATERMARK = WM_USER + 101;  // 0x465
// Sent by the host to the item window.
inline constexpr uint32_t WM_TODAYCUSTOM_CLEARCACHE = WM_USER + 242;         // 0x4F2
inline constexpr uint32_t WM_TODAYCUSTOM_QUERYREFRESHCACHE = WM_USER + 243;  // 0x4F3

// What a program broadcasts (WM_SETTINGCHANGE wParam) after it changed the home
// screen's items: the host reads the items' settings again.
inline constexpr WParam kTodayItemsChanged = 0xF2;

// DllMain reasons.
inline constexpr uint32_t DLL_PROCESS_DETACH = 0;
inline constexpr uint32_t DLL_PROCESS_ATTACH = 1;

// The two entries of an item library, by name.
inline constexpr const char* kTodayItemEntryName = "InitializeCustomItem";
inline constexpr const char* kTodayDllMainName = "DllMain";
// InitializeCustomItem (item record, home-screen window): the item window, or null
// for no item.
using TodayItemEntry = Hwnd (*)(TodayListItem* item, Hwnd parent);
// DllMain (instance, reason, reserved): true.
using TodayDllMain = bool (*)(TodayInstance instance, uint32_t reason, void* reserved);

}  // namespace platform
