// The properties form on the default settings skin: what it shows for files made
// by sox and ffmpeg, judged by soxi and ffprobe; files that are not sound (or not
// regular files) show their name only; durations are whole seconds and sizes pass
// 2 GiB.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_helpers.h"
#include "audio/wav_test_util.h"
#include "base/utf.h"
#include "form_answers.h"
#include "support/test_support.h"
#include "ui/properties_form.h"

namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One value from a tool's output: its whole trimmed output, or with a key the
// text after "key=" up to the line's end.
std::string tool_value(const std::vector<std::string>& argv, const std::string& key = {}) {
    auto r = test::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (key.empty()) return trimmed(r.out);
    const size_t at = r.out.find("\n" + key + "=");
    if (at == std::string::npos) return "<no " + key + ">";
    const size_t from = at + key.size() + 2;
    return r.out.substr(from, r.out.find('\n', from) - from);
}

// A PCM WAV header claiming `data_bytes` of data, the file extended to hold them
// without writing them (sparse).
fs::path sparse_wav(const std::string& name, int rate, int channels, int bits, int64_t data_bytes) {
    const int align = channels * bits / 8;
    const fs::path path = test::temp_dir() / name;
    const wavtest::Bytes head = wavtest::riff(
        {wavtest::fmt(1, channels, rate, align, bits), {"data", {}, std::min<int64_t>(data_bytes, 0xFFFFFFFF)}});
    test::write_file(path, head);
    fs::resize_file(path, head.size() + uint64_t(data_bytes));
    return path;
}

class PropertiesFormTest : public ui_test::FormsTest {
  protected:
    // The frames' texts for the file, name first, in the form's order.
    std::vector<std::string> shown(const fs::path& path) {
        PropertiesForm form(owner.get(), settings.get(), u"Properties", liba::from_utf8(path.string()));
        std::vector<std::string> texts;
        for (const char16_t* frame : {u"frmFileName", u"frmFormat", u"frmDuration", u"frmChannels", u"frmSampleRate",
                                      u"frmBitRate", u"frmBits", u"frmSize"})
            texts.push_back(ui_test::frame_text(form, frame));
        return texts;
    }
};

TEST_F(PropertiesFormTest, SoundFilesShowWhatSoxiAndFfprobeSay) {
    for (const char* tool : {"sox", "soxi", "ffmpeg", "ffprobe"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    struct Case {
        std::string name;
        std::vector<std::string> make;  // the command; the path goes last
        std::string format;
        bool pcm;  // the reader's bits are the file's (decoded formats give 16)
    };
    const std::vector<std::string> sine = {"synth", "3.5", "sine", "440"};
    auto sox = [&](std::vector<std::string> encoding) {
        std::vector<std::string> argv = {"sox", "-n"};
        argv.insert(argv.end(), encoding.begin(), encoding.end());
        return argv;
    };
    auto ffmpeg = [](std::vector<std::string> codec) {
        std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=44100:duration=3.5"};
        argv.insert(argv.end(), codec.begin(), codec.end());
        return argv;
    };
    const Case cases[] = {
        {"pcm16.wav", sox({"-r", "44100", "-c", "2", "-b", "16"}), "PCM", true},
        {"pcm8.wav", sox({"-r", "11025", "-c", "1", "-b", "8", "-e", "unsigned"}), "PCM", true},
        {"adpcm.wav", sox({"-r", "8000", "-c", "1", "-e", "ms-adpcm"}), "ADPCM", false},
        {"gsm.wav", sox({"-r", "8000", "-c", "1", "-e", "gsm-full-rate"}), "GSM", false},
        {"properties.mp3", ffmpeg({"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"}), "mp3", false},
        {"properties.ogg", ffmpeg({"-ac", "1", "-c:a", "libvorbis", "-b:a", "64k"}), "Vorbis", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (test::temp_dir() / c.name).string();
        std::vector<std::string> make = c.make;
        make.push_back(path);
        if (make[0] == "sox") make.insert(make.end(), sine.begin(), sine.end());
        auto made = test::run(make);
        ASSERT_EQ(made.exit_code, 0) << made.err;

        const double seconds = std::stod(tool_value({"soxi", "-D", path}));
        const std::vector<std::string> texts = shown(path);
        EXPECT_EQ(texts[0], c.name);
        EXPECT_EQ(texts[1], c.format);
        EXPECT_EQ(texts[2], liba::to_utf8(format_duration(seconds)));
        EXPECT_EQ(texts[3], tool_value({"soxi", "-c", path}));
        EXPECT_EQ(texts[4], tool_value({"soxi", "-r", path}));
        if (c.format != "Vorbis") {
            EXPECT_EQ(texts[5], tool_value({"ffprobe", "-v", "error", "-show_streams", path}, "bit_rate"));
        } else {
            // The reader gives the stream's average, not the nominal rate that the
            // stream's header holds: near the file's average.
            const double file_average = std::stod(tool_value({"ffprobe", "-v", "error", "-show_format", path}, "bit_rate"));
            EXPECT_NEAR(std::stod(texts[5]), file_average, file_average * 0.15);
        }
        EXPECT_EQ(texts[6], c.pcm ? tool_value({"soxi", "-b", path}) : "16");
        EXPECT_EQ(texts[7], liba::to_utf8(format_size(int64_t(fs::file_size(path)))));
    }
}

// What is not a sound file keeps the skin's texts below its name, and a FIFO
// is not opened at all (opening one for reading would wait for a writer).
TEST_F(PropertiesFormTest, WhatDoesNotOpenAsSoundShowsItsNameOnly) {
    const fs::path folder = test::make_temp_subdir("odd");
    test::write_file(folder / "empty.wav", std::string());
    test::write_file(folder / "notes.wav", std::string("these are notes, not sound\n"));
    ASSERT_EQ(::mkfifo((folder / "x.wav").c_str(), 0600), 0);
    for (const char* name : {"empty.wav", "notes.wav", "x.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> texts = shown(folder / name);
        EXPECT_EQ(texts[0], name);
        EXPECT_EQ(texts, (std::vector<std::string>{name, "", "", "", "", "", "", ""}));
    }
}

TEST_F(PropertiesFormTest, DurationsAreWholeSecondsAndSizesPassTwoGibibytes) {
    struct Case {
        const char* name;
        int rate, channels, bits;
        int64_t data_bytes;
        const char* duration;  // null: not checked (reader positions are 32-bit)
        const char* size;
    };
    const Case cases[] = {
        {"short.wav", 8000, 1, 8, 479200, "00:00:59", "468K"},               // 59.9 s
        {"hour.wav", 8000, 1, 8, 28800000, "01:00:00", "27,4M"},            // 3600 s
        {"long.wav", 44100, 2, 16, 3221225472 - 44, nullptr, "3072,0M"},  // 3 GiB in all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> texts = shown(sparse_wav(c.name, c.rate, c.channels, c.bits, c.data_bytes));
        EXPECT_EQ(texts[1], "PCM");
        if (c.duration) {
            EXPECT_EQ(texts[2], c.duration);
        }
        EXPECT_EQ(texts[7], c.size);
    }
}

// OK closes the form; nothing else does.
TEST_F(PropertiesFormTest, OkClosesTheForm) {
    PropertiesForm form(owner.get(), settings.get(), u"Properties", u"/nowhere/a.wav");
    bool closed_by_ok = false;
    run_modal(form, {[&] {
                         ui_test::tap_control(form, u"frmSize");
                         pump();
                         EXPECT_TRUE(form.is_visible());
                         ASSERT_TRUE(ui_test::tap_control(form, u"btnOk"));
                         pump();
                         closed_by_ok = !form.is_visible();
                     }});
    EXPECT_TRUE(closed_by_ok);
}

}  // namespace
