// The clipboard: one block of bytes per format (CF_TEXT 1, CF_DIB 8, CF_RIFF
// 11, CF_UNICODETEXT 13), used between an open and a close, kept in the process.
// While the SDL display runs, UTF-16 text is mirrored to the desktop's clipboard on
// the thread that serves the display: text set there goes to the desktop too, and
// text another program copied is what a read of CF_UNICODETEXT gets. Any thread;
// only one user has it open at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

using ClipboardBlock = std::shared_ptr<const std::vector<uint8_t>>;

// OpenClipboard: false while it is open already.
[[nodiscard]] bool open_clipboard();

// CloseClipboard.
void close_clipboard();

// EmptyClipboard: drops every format. False when the clipboard is not open.
bool empty_clipboard();

// SetClipboardData: the block becomes the format's data (the clipboard owns it
// from then on). False when the clipboard is not open.
bool set_clipboard_data(uint32_t format, std::vector<uint8_t> block);

// GetClipboardData: the format's block, null when absent or not open.
ClipboardBlock get_clipboard_data(uint32_t format);

}  // namespace platform
