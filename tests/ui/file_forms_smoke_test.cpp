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
