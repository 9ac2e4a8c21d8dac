// The properties, tag and conversion forms join the application's smoke test:
// properties of a short sox-made WAV, a tag on both skins that show it (the
// settings skin in folder view, the main skin in playlist view), and a conversion
// checked while it runs, then cancelled. Their keys join the key check.
#include "app_smoke.h"

#include <filesystem>

#include "audio/codecs/id3v1_tag.h"
#include "base/utf.h"
#include "support/test_support.h"
#include "ui/convert_form.h"
#include "ui/id3_tag_form.h"
#include "ui/properties_form.h"

namespace {

std::u16string sox_wav(const std::string& name, const std::string& seconds) {
    EXPECT_TRUE(test::has_tool("sox"));
    const std::string wav = (test::temp_dir() / name).string();
    auto made = test::run({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", seconds, "sine", "440"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return liba::from_utf8(wav);
}

void open_properties(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    PropertiesForm form(&bench.parent(), &bench.store(smoke::Skin::Settings), u"Properties",
                        sox_wav("Interview with a long name.wav", "75"));
    bench.run_modal(form, {[&] { check(form); }});
}

void open_tags(smoke::AppSmokeTest& bench, const smoke::Check& check, smoke::Skin skin) {
    Id3TagForm form(&bench.parent(), &bench.store(skin));
    audio::ID3Tag tag;
    tag.title = u"Morning walk";
    tag.artist = u"Field recordings";
    tag.album = u"Birds";
    tag.year = u"2006";
    tag.track = 3;
    tag.genre = 26;  // Ambient
    tag.present = true;
    bench.run_modal(form, {[&] { check(form); }}, [&] { (void)form.edit(tag); });
}

void open_convert(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    const std::u16string source = sox_wav("Lecture.wav", "120");
    const std::u16string destination = liba::from_utf8((test::temp_dir() / "Lecture.mp3").string());
    {
        ConvertForm form(&bench.parent(), &bench.store(smoke::Skin::Settings), source, destination);
        bench.run_modal(form, {[&] { check(form); }}, [&] { form.exec(); });
    }
    EXPECT_FALSE(std::filesystem::exists(test::temp_dir() / "Lecture.mp3")) << "the cancelled output stayed";
}

const smoke::RegisterRows kFileForms({
    {smoke::Skin::Settings, u"Properties", open_properties},
    {smoke::Skin::Settings, u"Id3Tags",
     [](smoke::AppSmokeTest& bench, const smoke::Check& check) { open_tags(bench, check, smoke::Skin::Settings); }},
    {smoke::Skin::Main, u"Id3Tags",
     [](smoke::AppSmokeTest& bench, const smoke::Check& check) { open_tags(bench, check, smoke::Skin::Main); }},
    {smoke::Skin::Settings, u"Convert", open_convert},
});
const smoke::RegisterKeys kFileFormKeys({u"form.Convert.frmCaption.Text", u"on_not_enough_storage_memory",
                                         u"on_convert_error", u"on_convert_error_caption"});

}  // namespace

namespace smoke {

// The genre list, opened by its button, lies on the screen below the taskbar strip at
// every size and on both skins that show the tag form: just below the box, or just
// above it where the list has no room below. Its last genre comes into view by a key
// and a tap on it chooses it.
TEST_P(AppSmokeTest, TheGenreListOpensOnTheScreenAndItsLastGenreCanBeChosen) {
    const Point screen = GetParam();
    open(screen);
    if (HasFatalFailure()) return;
    for (Skin skin : {Skin::Main, Skin::Settings}) {
        SCOPED_TRACE(skin == Skin::Main ? "main skin" : "settings skin");
        Id3TagForm form(&parent(), &store(skin));
        audio::ID3Tag tag;
        run_modal(form, {[&] {
                      Id3TagForm::GenreCombo& combo = form.get_genre_combo();
                      const skinner::ControlButton& button = combo.get_button();
                      tap(form, button.get_position() + Point{button.get_size().x / 2, button.get_size().y / 2});
                      ASSERT_TRUE(combo.is_dropped_down());
                      skinner::Form& drop = *combo.get_dropdown();
                      const Point at = drop.get_window_position(), size = drop.get_window_size();
                      const int32_t box_top = form.get_window_position().y + combo.get_position().y;
                      const int32_t box_bottom = box_top + combo.get_size().y;
                      Point area_at, area_size;
                      skinner::get_work_area(area_at, area_size);
                      EXPECT_TRUE(at.x >= 0 && at.y >= area_at.y && at.x + size.x <= screen.x &&
                                  at.y + size.y <= screen.y)
                          << "the list " << fw::str(at) << " " << fw::str(size) << " leaves the screen";
                      if (at.y < box_top) {
                          EXPECT_EQ(at.y + size.y, box_top);
                          EXPECT_GT(box_bottom + size.y, screen.y) << "above, with room below";
                      } else {
                          EXPECT_EQ(at.y, box_bottom);
                      }

                      type(platform::VK_END);
                      skinner::ControlGrid& list = *combo.get_list();
                      const int32_t last = int32_t(combo.items.size()) - 1, first = list.get_first_row();
                      const int32_t row_height = list.get_item_height();
                      const skinner::GridPainter& rows = list.get_painter();
                      // The last genre is the last row in view, whole or in part: the
                      // list fills its height, with no empty strip below it.
                      const int32_t top = (last - first) * row_height, shown = rows.get_size().y;
                      ASSERT_TRUE(first <= last && top < shown && top + row_height >= shown)
                          << "the last genre is not the last row in view: first row " << first;
                      tap(drop, rows.get_position() + Point{rows.get_size().x / 2, (top + shown) / 2});
                      EXPECT_FALSE(combo.is_dropped_down());
                      EXPECT_EQ(combo.get_frame().get_text(), combo.items.back().name);
                  }},
                  [&] { (void)form.edit(tag); });
        EXPECT_EQ(tag.genre, form.get_genre_combo().items.back().id);
    }
}

}  // namespace smoke
