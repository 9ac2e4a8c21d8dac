/*
 * Exercises the OS-service wrappers against the platform layer: cursor names resolving to system
 * cursor handles, clipboard writers and readers exchanging sized blocks, and a socket owning a
 * descriptor. The clipboard tests depend on call order. A writer publishes its block when it goes
 * out of scope, and a live reader holds the clipboard open, so copy_text and paste_text each open
 * and release it within one call. The cursor tests read back the applied cursor and a load counter
 * from the platform layer.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/clipboard.h"
#include "base/cursor.h"
#include "base/socket.h"

namespace {

// Each listed name must give exactly the handle that load_system returns, or no handle (id 0) for
// names that differ in case, carry a trailing blank, are empty or are not in the table; parse must
// agree with load_system on both outcomes.
TEST(Cursor, NamesLoadTheirSystemCursors) {
    struct Case {
        std::u16string_view name;
        int id;
    };
    const Case cases[] = {
        {u"ARROW", 32512},    {u"HAND", 32649},   {u"IBEAM", 32513},
        {u"SIZENESW", 32643}, {u"SIZENS", 32645}, {u"SIZENWSE", 32642},
        {u"SIZEWE", 32644},   {u"WAIT", 32514},   {u"SIZEALL", 32646},
        {u"NO", 32648},       {u"HELP", 32651},   {u"APPSTARTING", 32650},
        {u"hand", 0},         {u"", 0},           {u"ARROW ", 0},
        {u"CROSS", 0},
    };
    for (const auto& c : cases) {
        platform::CursorHandle handle = os::Cursor::load_system(c.name);
        // A null handle is reported as id 0, so the table can list rejected names next to accepted
        // ones.
        EXPECT_EQ(handle ? handle->id : 0, c.id) << std::string(c.name.begin(), c.name.end());

        os::Cursor parsed;
        // Parsing first gives parsed a non-null handle, so the check below shows that a failed
        // parse resets the handle to null instead of keeping the old cursor.
        os::Cursor::parse(parsed, u"WAIT", u"WAIT" + 4);  // something to overwrite
        const char16_t* end = os::Cursor::parse(parsed, c.name.data(), c.name.data() + c.name.size());
        // A known name is consumed whole, so the returned end equals the input end; an unknown
        // name returns null.
        EXPECT_EQ(end, c.id ? c.name.data() + c.name.size() : nullptr);
        EXPECT_EQ(parsed.get_handle(), handle);
    }
}

TEST(Cursor, ApplyingTheNullCursorShowsTheArrowLoadedOnce) {
    os::Cursor hand;
    os::Cursor::parse(hand, u"HAND", u"HAND" + 4);
    hand.apply();
    EXPECT_EQ(platform::get_cursor()->id, 32649);

    os::Cursor none;
    // A default-constructed Cursor has no handle, and applying it falls back to the arrow id from
    // the table above.
    none.apply();
    // The first apply of the empty cursor may load the arrow, but the second must reuse it, so the
    // load count stays the same.
    const unsigned loads = platform::cursor_load_count();
    none.apply();
    EXPECT_EQ(platform::cursor_load_count(), loads);
    ASSERT_NE(platform::get_cursor(), nullptr);
    EXPECT_EQ(platform::get_cursor()->id, 32512);
}

// Copy and paste as the edit control does them.
void copy_text(const std::u16string& text) {
    // The size counts the terminating null: "kept" is 4 characters plus 1 terminator, times 2
    // bytes each, giving 10. Passing true empties the clipboard before this format is added.
    auto writer = os::ClipboardWriter::create(os::CLIPBOARD_UNICODE_TEXT, (text.size() + 1) * 2, true);
    ASSERT_TRUE(writer->is_valid());
    std::memcpy(writer->get_data(), text.c_str(), (text.size() + 1) * 2);
}

std::u16string paste_text() {
    auto reader = os::ClipboardReader::create(os::CLIPBOARD_UNICODE_TEXT);
    // A block shorter than one char16_t or of odd size can't hold UTF-16 text with a terminator,
    // so it reads as the marker "(none)". The length drops the trailing null, so 10 bytes give 4
    // characters.
    if (!reader->has_data() || reader->get_size() < 2 || reader->get_size() % 2) return u"(none)";
    return std::u16string(static_cast<const char16_t*>(reader->get_data()), reader->get_size() / 2 - 1);
}

TEST(Clipboard, TextRoundTripsAndEmptyingIsAChoice) {
    copy_text(u"first line\r\nsecond \U0001F3B5");
    EXPECT_EQ(paste_text(), u"first line\r\nsecond \U0001F3B5");
    copy_text(u"");
    EXPECT_EQ(paste_text(), u"");

    // A writer that does not empty first adds its format to what is there.
    copy_text(u"kept");
    { auto riff = os::ClipboardWriter::create(os::CLIPBOARD_RIFF, 4, false); }
    EXPECT_EQ(paste_text(), u"kept");
    // The RIFF writer was created without emptying, so the text survives and both formats are
    // present.
    EXPECT_TRUE(os::ClipboardReader::create(os::CLIPBOARD_RIFF)->has_data());
    { auto dib = os::ClipboardWriter::create(os::CLIPBOARD_DIB, 4, true); }
    // The DIB writer emptied the clipboard, which removes the text and the RIFF block together.
    EXPECT_EQ(paste_text(), u"(none)");
    EXPECT_FALSE(os::ClipboardReader::create(os::CLIPBOARD_RIFF)->has_data());
}

TEST(Clipboard, BlocksAreZeroFilledAndExactlySized) {
    {
        // Five bytes are requested and only the first is written; the reader shows the rest read
        // as zero and the size is not rounded up.
        auto writer = os::ClipboardWriter::create(os::CLIPBOARD_TEXT, 5, true);
        ASSERT_TRUE(writer->is_valid());
        static_cast<uint8_t*>(writer->get_data())[0] = 'a';
    }
    auto reader = os::ClipboardReader::create(os::CLIPBOARD_TEXT);
    ASSERT_TRUE(reader->has_data());
    ASSERT_EQ(reader->get_size(), 5u);
    EXPECT_EQ(std::memcmp(reader->get_data(), "a\0\0\0\0", 5), 0);
}

TEST(Clipboard, AnOpenClipboardOrAnUnknownFormatGivesNothing) {
    copy_text(u"before");
    {
        auto reader = os::ClipboardReader::create(os::CLIPBOARD_UNICODE_TEXT);
        ASSERT_TRUE(reader->has_data());
        // While the reader holds the clipboard, a writer can neither open nor publish it.
        auto writer = os::ClipboardWriter::create(os::CLIPBOARD_UNICODE_TEXT, 2, true);
        // The open reader blocks the writer, which reports itself invalid with no buffer; a second
        // reader is refused in the same way.
        EXPECT_FALSE(writer->is_valid());
        EXPECT_EQ(writer->get_data(), nullptr);
        EXPECT_FALSE(os::ClipboardReader::create(os::CLIPBOARD_UNICODE_TEXT)->has_data());
    }
    // The failed writer published nothing, so the old text is still there once the reader closes.
    EXPECT_EQ(paste_text(), u"before");
    // Neither the reader nor the writer accepts -1 or 4 as a format, and neither leaves the
    // clipboard open after refusing.
    for (int index : {-1, 4}) {
        EXPECT_FALSE(os::ClipboardReader::create(index)->has_data());
        EXPECT_FALSE(os::ClipboardWriter::create(index, 2, true)->is_valid());
    }
    EXPECT_EQ(paste_text(), u"before");  // nothing was left open
}

TEST(Socket, ClosesAValidDescriptorOnly) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        // The Socket owns fds[0] and closes it on destruction; fds[1] is untouched and is closed
        // by hand.
        os::Socket socket(fds[0]);
        EXPECT_TRUE(socket.is_valid());
    }
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
    EXPECT_NE(fcntl(fds[1], F_GETFD), -1);
    close(fds[1]);
    // INVALID is accepted without closing anything.
    os::Socket none(os::Socket::INVALID);
    EXPECT_FALSE(none.is_valid());
}

}  // namespace
