// The tag form on the default settings skin: the genre list and its order, the
// track text, and edit as the explorer's "Id3Tags" command uses it (read the tag,
// edit, write only after OK), judged by the id3v2 tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/codecs/id3v1_tag.h"
#include "base/utf.h"
#include "form_answers.h"
#include "platform/screen.h"
#include "skinner/controls/control_edit_skinned.h"
#include "support/id3v2_tool.h"
#include "support/test_support.h"
#include "ui/id3_tag_form.h"

namespace {

namespace fs = std::filesystem;

class Id3TagFormTest : public ui_test::FormsTest {
  protected:
    // The explorer's command: the file's tag through the form, written back after OK.
    // `in_form` runs while the form shows; it returns whether to tap OK.
    bool edit_file(const fs::path& path, const std::function<bool(Id3TagForm&)>& in_form) {
        const std::u16string file = liba::from_utf8(path.string());
        audio::ID3Tag tag = audio::read_id3v1_tag(file);
        Id3TagForm form(owner.get(), settings.get());
        bool ok = false;
        run_modal(form, {[&] {
                      if (in_form(form)) {
                          EXPECT_TRUE(ui_test::tap_control(form, u"btnOk"));
                          pump();
                      }
                  }},
                  [&] { ok = form.edit(tag); });
        if (ok) {
            EXPECT_TRUE(audio::write_id3v1_tag(tag, file));
        }
        return ok;
    }

    static skinner::ControlEdit& edit(Id3TagForm& form, std::u16string_view name) {
        return *dynamic_cast<skinner::ControlEdit*>(ui_test::find_control(form, name));
    }
    static std::string genre_shown(Id3TagForm& form) {
        return fw::narrow(form.get_genre_combo().get_frame().get_text());
    }
    static void select_genre(Id3TagForm& form, std::u16string_view name) {
        auto& items = form.get_genre_combo().items;
        auto it = std::find_if(items.begin(), items.end(), [&](const Id3TagForm::Genre& g) { return g.name == name; });
        ASSERT_NE(it, items.end());
        form.get_genre_combo().set_selection(int32_t(it - items.begin()));
    }

    static std::string id3v2_list(const fs::path& path) {
        auto r = test::run({"id3v2", "-l", path.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }

    // An MP3-like file of plain bytes; a tag is added by the tool when asked.
    fs::path audio_file(const std::string& name) {
        const fs::path path = test::temp_dir() / name;
        test::write_file(path, std::vector<uint8_t>(1000, 0x55));
        return path;
    }
};

TEST_F(Id3TagFormTest, TheGenresAreSortedByCodeUnitsWithNoneFirst) {
    Id3TagForm form(owner.get(), settings.get());
    const std::vector<Id3TagForm::Genre>& items = form.get_genre_combo().items;
    ASSERT_EQ(items.size(), 149u);
    std::vector<std::u16string> names;
    std::vector<int> ids;
    for (const Id3TagForm::Genre& g : items) {
        names.push_back(g.name);
        ids.push_back(g.id);
    }
    EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 4),
              (std::vector<std::u16string>{u"<none>", u"A Cappella", u"Acid", u"Acid Jazz"}));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    auto index = [&](std::u16string_view name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(index(u"JPop"), index(u"Jazz"));
    EXPECT_LT(index(u"R&B"), index(u"Rap"));
    EXPECT_EQ(index(u"Synthpop"), index(u"Symphony") + 1);
    EXPECT_EQ(index(u"Tango"), index(u"Synthpop") + 1);
    // Every id once: 0..147 and 255; a few by name, the neutral label of 133 among them.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < 148; ++i)
        EXPECT_EQ(ids[size_t(i)], i);
    EXPECT_EQ(ids.back(), 255);
    EXPECT_EQ(items[size_t(index(u"Blues"))].id, 0);
    EXPECT_EQ(items[size_t(index(u"Hard Rock"))].id, 79);
    EXPECT_EQ(items[size_t(index(u"Folk"))].id, 80);
    EXPECT_EQ(items[size_t(index(u"Genre 133"))].id, 133);
    EXPECT_EQ(items[size_t(index(u"Synthpop"))].id, 147);
    // The first item is selected and shown from the start.
    EXPECT_EQ(form.get_genre_combo().get_selected_index(), 0);
    EXPECT_EQ(genre_shown(form), "<none>");
}

TEST_F(Id3TagFormTest, TheTrackTextGivesANumberTheTagCanHold) {
    const std::pair<const char16_t*, int> cases[] = {
        {u" 12", 12}, {u"7b", 7}, {u"x7", 0},    {u"-3", 0},   {u"", 0},  {u"   ", 0}, {u"+", 0},
        {u"300", 0},  {u"255", 255}, {u"+4", 4}, {u"-0", 0}, {u"99999999999", 0},
    };
    for (auto [text, track] : cases)
        EXPECT_EQ(Id3TagForm::parse_track(text), track) << fw::narrow(text);
}

// A file without a tag shows no genre and track 0; OK writes genre 255, which the
// tool lists as unknown.
TEST_F(Id3TagFormTest, AnUntaggedFileShowsNoGenreAndWrites255) {
    ASSERT_TRUE(test::has_tool("id3v2"));
    const fs::path path = audio_file("plain.mp3");
    EXPECT_TRUE(edit_file(path, [&](Id3TagForm& form) {
        EXPECT_EQ(genre_shown(form), "<none>");
        EXPECT_EQ(edit(form, u"txtTrack").get_text(), u"0");
        EXPECT_EQ(edit(form, u"txtTitle").get_text(), u"");
        return true;
    }));
    const audio::ID3Tag tag = audio::read_id3v1_tag(liba::from_utf8(path.string()));
    EXPECT_TRUE(tag.present);
    EXPECT_EQ(tag.genre, 255);
    EXPECT_EQ(tag.track, 0);
    EXPECT_NE(id3v2_list(path).find("(255)"), std::string::npos) << id3v2_list(path);
}

// Genres that no item carries show "<none>" and confirm as 255; a known genre
// shows its name and stays.
TEST_F(Id3TagFormTest, TheRecordsGenreIsSelected) {
    const fs::path path = audio_file("genre.mp3");
    const std::pair<int, const char*> cases[] = {{255, "<none>"}, {200, "<none>"}, {17, "Rock"}, {0, "Blues"}};
    for (auto [genre, shown] : cases) {
        SCOPED_TRACE(genre);
        audio::ID3Tag tag;
        tag.genre = genre;
        ASSERT_TRUE(audio::write_id3v1_tag(tag, liba::from_utf8(path.string())));
        EXPECT_TRUE(edit_file(path, [&](Id3TagForm& form) {
            EXPECT_EQ(genre_shown(form), shown);
            return true;
        }));
        EXPECT_EQ(audio::read_id3v1_tag(liba::from_utf8(path.string())).genre, genre == 200 ? 255 : genre);
    }
}

// The genre list, open as the screen turns (F9), lies wholly on the turned screen
// beside its box, which its form's new place moved: turned to 320 x 240, where the
// list, left where it was, ran past the bottom, and back.
TEST_F(Id3TagFormTest, TheOpenGenreListStaysOnTheScreenWhenItTurns) {
    Id3TagForm form(owner.get(), settings.get());
    Id3TagForm::GenreCombo& combo = form.get_genre_combo();
    audio::ID3Tag tag;
    run_modal(form,
              {[&] {
                   const skinner::ControlButton& button = combo.get_button();
                   tap(form, button.get_position() + skinner::Point{button.get_size().x / 2, button.get_size().y / 2});
                   fw::expect_dropdown_on_screen(form, combo);
                   ASSERT_TRUE(platform::set_screen_size(320, 240));
               },
               [&] {
                   SCOPED_TRACE("320 x 240");
                   fw::expect_dropdown_on_screen(form, combo);
                   ASSERT_TRUE(platform::set_screen_size(240, 320));
               },
               [&] {
                   SCOPED_TRACE("240 x 320 again");
                   fw::expect_dropdown_on_screen(form, combo);
               }},
              [&] { (void)form.edit(tag); });
}

// The values typed in reach the file as the tool lists them; the same edits in a
// form closed without OK leave the file byte for byte as it was.
TEST_F(Id3TagFormTest, EditsReachTheFileOnlyThroughOk) {
    ASSERT_TRUE(test::has_tool("id3v2"));
    const fs::path path = audio_file("song.mp3");
    auto r = test::run({"id3v2", "-1", "-t", "Old title", "-a", "Old artist", "-A", "Old album", "-y", "1999", "-c",
                        "Old comment", "-T", "2", "-g", "8", path.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<uint8_t> before = test::read_file(path);

    auto change = [&](Id3TagForm& form) {
        EXPECT_EQ(edit(form, u"txtTitle").get_text(), u"Old title");
        EXPECT_EQ(edit(form, u"txtArtist").get_text(), u"Old artist");
        EXPECT_EQ(edit(form, u"txtAlbum").get_text(), u"Old album");
        EXPECT_EQ(edit(form, u"txtYear").get_text(), u"1999");
        EXPECT_EQ(edit(form, u"txtTrack").get_text(), u"2");
        EXPECT_EQ(edit(form, u"txtComment").get_text(), u"Old comment");
        EXPECT_EQ(genre_shown(form), "Jazz");
        edit(form, u"txtTitle").set_text(u"New title");
        edit(form, u"txtArtist").set_text(u"New artist");
        edit(form, u"txtAlbum").set_text(u"New album");
        edit(form, u"txtYear").set_text(u"2006");
        edit(form, u"txtTrack").set_text(u" 12");
        edit(form, u"txtComment").set_text(u"New comment");
        select_genre(form, u"Synthpop");
        EXPECT_EQ(genre_shown(form), "Synthpop");
    };
    EXPECT_FALSE(edit_file(path, [&](Id3TagForm& form) {
        change(form);
        return false;  // closed by the test, not by OK
    }));
    EXPECT_EQ(test::read_file(path), before);

    EXPECT_TRUE(edit_file(path, [&](Id3TagForm& form) {
        change(form);
        return true;
    }));
    const std::string out = id3v2_list(path);
    EXPECT_EQ(test::id3v2_listed(out, "Title  : ", 30), "New title") << out;
    EXPECT_EQ(test::id3v2_listed(out, "Artist: "), "New artist");
    EXPECT_EQ(test::id3v2_listed(out, "Album  : ", 30), "New album");
    EXPECT_EQ(test::id3v2_listed(out, "Year: "), "2006");
    EXPECT_EQ(test::id3v2_listed(out, "Comment: ", 30), "New comment");
    EXPECT_EQ(test::id3v2_listed(out, "Track: "), "12");
    EXPECT_NE(out.find("(147)"), std::string::npos) << out;
    EXPECT_EQ(test::read_file(path).size(), before.size());  // replaced in place
}

}  // namespace
