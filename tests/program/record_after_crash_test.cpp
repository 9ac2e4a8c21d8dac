// A kill during Record After, as a user meets it: the program, recording after the
// end of a file whose audio other chunks follow, is killed; the next start gives
// the file back every chunk after the audio that reached the disk, outside tools
// and the program play it, and Record After works on it again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/chain_factory.h"
#include "audio/codecs/file_writer_wav.h"
#include "audio/play_chain.h"
#include "audio/sox_test_util.h"
#include "audio/wav_test_util.h"
#include "base/utf.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "platform/ipc.h"
#include "program_fixture.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace program_test;
using wavtest::Bytes;
using wavtest::Chunk;
using wavtest::chunks_of;

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}


fs::path audio_kept(const fs::path& file) {
    return liba::to_utf8(audio::kept_chunks_path(liba::from_utf8(file.string())));
}

const Chunk* find(const std::vector<Chunk>& chunks, const char* id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

class RecordAfterCrash : public ProgramTest {
  protected:
    void TearDown() override { comm_stop(); }

    // A file sox encodes from a tone, laid out as other programs do: the fact
    // chunk (where the encoding has one) after the data, then the extra chunks.
    fs::path laid_out(const std::string& name, int rate, const std::vector<std::string>& encoding,
                      const std::vector<Chunk>& extra, const fs::path& folder = {}) {
        const fs::path path = (folder.empty() ? documents_ : folder) / name;
        const auto r = test::run({"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16",
                                  (work_ / "old.wav").string(), "synth", "2", "sine", "500", "gain", "-6"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> argv = {"sox", (work_ / "old.wav").string()};
        argv.insert(argv.end(), encoding.begin(), encoding.end());
        argv.push_back(path.string());
        const auto s = test::run(argv);
        EXPECT_EQ(s.exit_code, 0) << s.err;
        std::vector<Chunk> chunks, facts;
        for (const Chunk& c : chunks_of(test::read_file(path))) (c.id == "fact" ? facts : chunks).push_back(c);
        chunks.insert(chunks.end(), facts.begin(), facts.end());
        chunks.insert(chunks.end(), extra.begin(), extra.end());
        test::write_file(path, wavtest::riff(chunks));
        return path;
    }

    // Starts the program hidden with the microphone, and starts Record After on
    // the file through the link, as the home-screen item does; returns once it
    // has recorded for at least `ms`.
    std::unique_ptr<test::ChildProcess> record_after(const fs::path& file, const fs::path& microphone, int ms) {
        return record_by([&] { return comm_send_record_append(liba::from_utf8(file.string()), false); },
                         microphone, ms);
    }

    // The same with the recording that `send` asks for through the link.
    // `limits` are prlimit's options the program runs under.
    std::unique_ptr<test::ChildProcess> record_by(const std::function<bool()>& send, const fs::path& microphone,
                                                  int ms, const std::vector<std::string>& limits = {}) {
        std::vector<std::string> argv = command({"TOLVANE_AUDIO=file:" + microphone.string() + ","}, {"-hide"});
        if (!limits.empty()) {
            std::vector<std::string> prlimit = {"prlimit"};
            prlimit.insert(prlimit.end(), limits.begin(), limits.end());
            prlimit.push_back("--");
            argv.insert(argv.end() - 2, prlimit.begin(), prlimit.end());
        }
        auto program = std::make_unique<test::ChildProcess>(argv);
        EXPECT_TRUE(wait_for_program_window());
        EXPECT_TRUE(comm_start_default());
        EXPECT_TRUE(wait_for_state(1));  // stopped: the program takes commands
        EXPECT_TRUE(send());
        PlayerStatus status{};
        for (int i = 0; i < 600 && !(status.state == 3 && status.position_ms >= ms); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!comm_send_status(&status, false)) status = {};
        }
        EXPECT_EQ(status.state, 3);
        return program;
    }

    // The same in the copy of another session folder, which this test's link
    // then leaves: the program records on.
    std::unique_ptr<test::ChildProcess> record_after_in(const fs::path& session, const fs::path& file,
                                                        const fs::path& microphone, int ms) {
        test::ScopedVariable in_session("TOLVANE_SESSION_DIR", session.string());
        auto program = record_after(file, microphone, ms);
        comm_stop();
        return program;
    }

    static void kill(test::ChildProcess& program) {
        ASSERT_TRUE(program.signal(SIGKILL));
        program.wait(60000);
    }

    // A start of the program with a script, bounded: the exit code, or -1 when it
    // had not ended in two minutes (then killed).
    int start(const std::string& steps) {
        test::ChildProcess program(command({script("start" + std::to_string(++starts_) + ".script", steps)}, {}));
        const int code = program.wait(120000);
        if (code == -1 && program.is_running()) kill(program);
        return code;
    }

    // After a start that kept a Record Into's recording (a PCM file): it is the
    // one file beside the target, byte for byte as the kill left it but for its
    // header's sizes, which count every whole frame on disk now, and the target
    // is as it was. Its path; empty when it is not so.
    fs::path kept_alone(const fs::path& target, const Bytes& target_before, const Bytes& left) {
        std::vector<fs::path> kept;
        for (const fs::path& r : recordings())
            if (r != target) kept.push_back(r);
        EXPECT_TRUE(test::read_file(target) == target_before);
        EXPECT_EQ(kept.size(), 1u);
        if (kept.size() != 1) return {};
        Bytes expected = left;
        if (expected.size() >= 44) {
            const size_t align = std::max<size_t>(1, size_t(expected[32] | expected[33] << 8));
            expected.resize(44 + (expected.size() - 44) / align * align);
            for (const auto& [at, value] : {std::pair<size_t, size_t>{4, expected.size() - 8}, {40, expected.size() - 44}})
                for (size_t i = 0; i < 4; ++i) expected[at + i] = uint8_t(value >> (8 * i));
        }
        EXPECT_TRUE(test::read_file(kept[0]) == expected);
        return kept[0];
    }

    int starts_ = 0;
};

TEST_F(RecordAfterCrash, AKillDuringRecordAfterLosesNoChunkAndTheNextStartPutsThemBack) {
    ASSERT_TRUE(test::has_tool("sox"));
    const Chunk title = {"LIST",
                         Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'a', 'k', 'e', 0, 0}};
    Chunk cue = {"cue ", {}};
    wavtest::put32(cue.body, 1);  // one point: id, position, "data", chunk start, block start, offset
    for (uint32_t v : {1u, 700u, 0x61746164u, 0u, 0u, 700u}) wavtest::put32(cue.body, v);
    const struct {
        const char* name;
        int rate;
        std::vector<std::string> encoding;
        std::vector<Chunk> extra;
        size_t block_align;
        int samples_per_block;  // 0: PCM
    } cases[] = {
        {"pcm.wav", 11025, {}, {title, cue}, 2, 0},
        {"gsm.wav", 8000, {"-e", "gsm-full-rate"}, {}, 65, 320},
        {"adpcm.wav", 8000, {"-e", "ms-adpcm"}, {title}, 256, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = laid_out(c.name, c.rate, c.encoding, c.extra);
        const fs::path kept = audio_kept(file);
        const Bytes before = test::read_file(file);
        const std::vector<Chunk> old_chunks = chunks_of(before);
        ASSERT_NE(old_chunks.back().id, "data");
        const Bytes old_audio = test::sox_decode(file.string());
        const size_t old_data = find(old_chunks, "data")->body.size();
        const fs::path microphone = sox_sound("microphone" + std::to_string(c.rate) + ".wav", c.rate, 60);

        // Every chunk back in its order, the old audio and more after it, under
        // sizes that count it; sox decodes as much as the header says, and the
        // program's reader opens it.
        auto expect_whole = [&](size_t more_than) {
            const Bytes after = test::read_file(file);
            const std::vector<Chunk> chunks = chunks_of(after);
            ASSERT_EQ(chunks.size(), old_chunks.size());
            for (size_t i = 0; i < chunks.size(); ++i) {
                EXPECT_EQ(chunks[i].id, old_chunks[i].id);
                if (chunks[i].id != "data" && chunks[i].id != "fact") {
                    EXPECT_TRUE(chunks[i].body == old_chunks[i].body) << chunks[i].id;
                }
            }
            EXPECT_EQ(le32(after, 4), after.size() - 8);
            const size_t data = find(chunks, "data")->body.size();
            EXPECT_GT(data, more_than);
            EXPECT_EQ(data % c.block_align, 0u);
            const Bytes decoded = test::sox_decode(file.string());
            ASSERT_GE(decoded.size(), old_audio.size());
            EXPECT_TRUE(std::equal(old_audio.begin(), old_audio.end(), decoded.begin()));
            if (c.samples_per_block == 0) {
                EXPECT_EQ(decoded.size(), data);
            } else {
                // sox decodes whole blocks; the fact count leaves out at most
                // the padding of the last.
                const size_t whole = data / c.block_align * size_t(c.samples_per_block);
                EXPECT_EQ(decoded.size(), whole * 2);
                const uint32_t fact = le32(find(chunks, "fact")->body, 0);
                EXPECT_LE(fact, whole);
                EXPECT_GT(fact + size_t(c.samples_per_block), whole);
            }
            auto chain = audio::open_play_chain(liba::from_utf8(file.string()));
            ASSERT_TRUE(chain && chain->get_reader() && chain->get_reader()->is_open());
            EXPECT_EQ(size_t(chain->get_reader()->get_length()), c.samples_per_block ? data / c.block_align : data);
        };

        {
            auto program = record_after(file, microphone, 1500);
            // The chunks were kept beside the file before new audio went over them.
            EXPECT_TRUE(fs::exists(kept));
            ASSERT_TRUE(program->signal(SIGKILL));
            program->wait(60000);
            comm_stop();
        }
        EXPECT_TRUE(fs::exists(kept));

        // The next start.
        test::RunResult r = test::run(command({script("brief.script", "wait 0.5\nclose\n")}, {}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(fs::exists(kept));
        // At least a second of audio more than before.
        const size_t second = c.samples_per_block ? size_t(c.rate / c.samples_per_block) * c.block_align
                                                  : size_t(c.rate) * 2;
        expect_whole(old_data + second);
        const size_t restored = find(chunks_of(test::read_file(file)), "data")->body.size();

        // Record After is accepted again, and ends whole.
        {
            auto program = record_after(file, microphone, 500);
            close_program_window(wait_for_program_window());
            EXPECT_EQ(program->wait(60000), 0);
            comm_stop();
        }
        expect_whole(restored);
        EXPECT_FALSE(fs::exists(kept));
    }
    // The killed copies' shared blocks go, as a later cleanup would take them.
    platform::remove_unheld_shared_memory();
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
}

// A recording a kill cut off is known at the next start by what its file
// holds, not by its inode: a copy of it under a new inode (a restore from a
// backup, a card's next mount, another reader) is mended, whether the kill
// cut a Record After on a sox file whose title and cue points follow its audio
// (they go back) or a new recording; another MP3 file copied over it in place
// (the same inode) is left byte for byte.
TEST_F(RecordAfterCrash, ARecordingIsKnownByWhatItHoldsNotByItsInode) {
    for (const char* tool : {"sox", "lame"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    const std::string untold = "wait 0.5\nclose\n";
    // The same bytes under a new inode, as a restore or a card's next mount gives them.
    auto copied_anew = [](const fs::path& file) {
        struct stat before {}, after {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const fs::path copy = file.string() + ".copy";
        fs::copy_file(file, copy);
        fs::remove(file);
        fs::rename(copy, file);
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        ASSERT_NE(before.st_ino, after.st_ino);
    };
    auto kill_after = [&](std::unique_ptr<test::ChildProcess> program) {
        comm_stop();
        kill(*program);
    };

    // Each case a lambda of its own: a failed assertion ends only its case.
    [&] {
        SCOPED_TRACE("Record After on a sox file with a title and cue points, copied anew");
        const Chunk title = {"LIST",
                             Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'a', 'k', 'e', 0, 0}};
        Chunk cue = {"cue ", {}};
        wavtest::put32(cue.body, 1);
        for (uint32_t v : {1u, 700u, 0x61746164u, 0u, 0u, 700u}) wavtest::put32(cue.body, v);
        const fs::path file = laid_out("a.wav", 11025, {}, {title, cue});
        const std::vector<Chunk> old_chunks = chunks_of(test::read_file(file));
        const size_t old_data = find(old_chunks, "data")->body.size();
        kill_after(record_after(file, sox_sound("microphone11025.wav", 11025, 60), 1500));
        ASSERT_TRUE(fs::exists(audio_kept(file)));
        copied_anew(file);
        EXPECT_EQ(start(untold), 0);
        EXPECT_FALSE(fs::exists(audio_kept(file)));
        const Bytes after = test::read_file(file);
        const std::vector<Chunk> chunks = chunks_of(after);
        ASSERT_EQ(chunks.size(), old_chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].id, old_chunks[i].id);
            if (chunks[i].id != "data") {
                EXPECT_TRUE(chunks[i].body == old_chunks[i].body) << chunks[i].id;
            }
        }
        EXPECT_EQ(le32(after, 4), after.size() - 8);
        EXPECT_GT(find(chunks, "data")->body.size(), old_data + 11025);
    }();
    [&] {
        SCOPED_TRACE("a new PCM recording, copied anew");
        const fs::path file = documents_ / "new.wav";
        // Preset 7: PCM, 16 bits; the settings' rate, 22050 Hz.
        kill_after(record_by([&] { return comm_send_record(liba::from_utf8(file.string()), 7, false); },
                             sox_sound("microphone22050.wav", 22050, 60), 3000));
        const Bytes killed = test::read_file(file);
        ASSERT_GT(killed.size(), 44u + 22050 * 2 * 2);
        ASSERT_LT(le32(killed, 40) + 44, killed.size());  // audio past the count
        copied_anew(file);
        EXPECT_EQ(start(untold), 0);
        const Bytes mended = test::read_file(file);
        const size_t whole = (killed.size() - 44) / 2 * 2;
        EXPECT_EQ(le32(mended, 40), whole);
        EXPECT_EQ(le32(mended, 4), 36 + whole);
        EXPECT_TRUE(std::equal(mended.begin() + 44, mended.end(), killed.begin() + 44));
    }();
    [&] {
        SCOPED_TRACE("another MP3 file copied over it in place");
        const fs::path source = sox_sound("song.wav", 22050, 3), longer_source = sox_sound("longer.wav", 22050, 9);
        const fs::path file = documents_ / "song.mp3", longer = work_ / "longer.mp3";
        // Another title and artist: the other file's frames do not lie where the song's did.
        for (const auto& [from, to, title] : {std::tuple{source, file, "Song"},
                                              std::tuple{longer_source, longer, "A longer song by someone"}}) {
            const auto r = test::run({"lame", "--quiet", "-b", "64", "--tt", title, "--ta", title, "--add-id3v2",
                                      from.string(), to.string()});
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        kill_after(record_after(file, sox_sound("microphone22050.wav", 22050, 60), 1500));
        struct stat before {}, after {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const auto r = test::run({"cp", longer.string(), file.string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        ASSERT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(start(untold), 0);
        EXPECT_TRUE(test::read_file(file) == test::read_file(longer));
    }();
    platform::remove_unheld_shared_memory();
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
}

// What a user may meet after a kill during Record After, each through real starts
// of the program: the file away at the next start, other files recorded after
// meanwhile (by this copy and by a copy of another session at once, both killed
// too), a kept file damaged or kept for another file, a FIFO in the file's place.
// Every audio byte the kill left stays in the file; a start that cannot put the
// chunks back leaves the file and the kept file as they are and tells the user
// (the script's tap names the message's close button: with no message in front
// the run ends with an error; a start with nothing to tell closes at once);
// once the file is back and fits, a start puts every chunk back.
TEST_F(RecordAfterCrash, AfterAKillTheAudioStaysAndTheChunksGoBackOnceTheFileFits) {
    ASSERT_TRUE(test::has_tool("sox"));
    const Chunk title = {"LIST",
                         Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'a', 'k', 'e', 0, 0}};
    const std::string told = "wait 0.5\ntap btnClose\nwait 0.5\nclose\n";
    const std::string untold = "wait 0.5\nclose\n";
    const fs::path microphone = sox_sound("microphone.wav", 11025, 60);
    const fs::path away = work_ / "away";          // where the documents folder goes
    const fs::path elsewhere = work_ / "elsewhere";  // other files recorded after
    const fs::path session = work_ / "session";      // the second copy's
    fs::create_directory(elsewhere);
    enum class Then { folder_away, others_recorded, kept_cut_short, kept_final_size_zeroed, kept_for_another, fifo };
    const struct {
        const char* name;
        Then then;
    } cases[] = {
        {"the documents folder away", Then::folder_away},
        {"other files recorded after, by this copy and a second", Then::others_recorded},
        {"the kept file cut short", Then::kept_cut_short},
        {"the kept file's final size zeroed", Then::kept_final_size_zeroed},
        {"the kept file kept for another file", Then::kept_for_another},
        {"a FIFO in the file's place", Then::fifo},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A PCM file with a title and the fact chunk sox gives none: the chunks
        // that follow the audio; what a kill left of each file recorded after.
        struct Recorded {
            fs::path file;
            std::vector<Chunk> old_chunks;
            Bytes left;  // the file as the kill left it
            Bytes audio;  // its audio bytes, in whole frames
        };
        auto lay_out = [&](const fs::path& folder) {
            Recorded r;
            r.file = laid_out("take" + std::to_string(++n) + ".wav", 11025, {}, {title}, folder);
            r.old_chunks = chunks_of(test::read_file(r.file));
            return r;
        };
        auto killed = [&](Recorded& r) {
            r.left = test::read_file(r.file);
            size_t at = 12 + 8;  // the data chunk stays where it was; after it, audio only
            for (size_t i = 0; r.old_chunks[i].id != "data"; ++i)
                at += 8 + r.old_chunks[i].body.size() + (r.old_chunks[i].body.size() & 1);
            ASSERT_GT(r.left.size(), at + find(r.old_chunks, "data")->body.size());
            r.audio.assign(r.left.begin() + long(at), r.left.end());
            r.audio.resize(r.audio.size() / 2 * 2);
            EXPECT_TRUE(fs::exists(audio_kept(r.file)));
        };
        // The chunks back in their order around the audio the kill left, under
        // sizes that count it; sox decodes that audio.
        auto expect_whole = [&](const Recorded& r) {
            const Bytes after = test::read_file(r.file);
            const std::vector<Chunk> chunks = chunks_of(after);
            ASSERT_EQ(chunks.size(), r.old_chunks.size());
            for (size_t i = 0; i < chunks.size(); ++i) {
                EXPECT_EQ(chunks[i].id, r.old_chunks[i].id);
                if (chunks[i].id != "data") {
                    EXPECT_TRUE(chunks[i].body == r.old_chunks[i].body) << chunks[i].id;
                }
            }
            EXPECT_EQ(le32(after, 4), after.size() - 8);
            EXPECT_TRUE(find(chunks, "data")->body == r.audio);
            EXPECT_TRUE(test::sox_decode(r.file.string()) == r.audio);
            EXPECT_FALSE(fs::exists(audio_kept(r.file)));
        };

        Recorded first = lay_out(documents_);
        {
            auto program = record_after(first.file, microphone, 1000);
            comm_stop();
            kill(*program);
        }
        killed(first);
        const fs::path kept = audio_kept(first.file);
        const Bytes kept_bytes = test::read_file(kept);
        std::vector<Recorded> others;
        switch (c.then) {
            case Then::folder_away:
                // Told at the first start without the folder, not again.
                fs::rename(documents_, away);
                EXPECT_EQ(start(told), 0);
                EXPECT_EQ(start(untold), 0);
                fs::rename(away, documents_);
                break;
            case Then::others_recorded: {
                fs::rename(documents_, away);
                others = {lay_out(elsewhere), lay_out(elsewhere)};
                auto here = record_after(others[0].file, microphone, 1000);
                comm_stop();
                auto second = record_after_in(session, others[1].file, microphone, 1000);
                kill(*here);
                kill(*second);
                for (Recorded& r : others) killed(r);
                fs::rename(away, documents_);
                break;
            }
            case Then::kept_cut_short:
            case Then::kept_final_size_zeroed:
            case Then::kept_for_another: {
                Bytes damaged = kept_bytes;
                if (c.then == Then::kept_cut_short) damaged.resize(damaged.size() / 2);
                // The fields after the magic: 8 says the close was writing the
                // chunks back, 9 the audio's size then, 11 the old audio's print.
                auto field = [&](int i) { return damaged.begin() + 4 + 8 * i; };
                if (c.then == Then::kept_final_size_zeroed) {
                    *field(8) = 1;
                    std::fill(field(9), field(10), 0);
                }
                if (c.then == Then::kept_for_another) *field(11) ^= 0x5a;
                test::write_file(kept, damaged);
                EXPECT_EQ(start(told), 0);
                EXPECT_TRUE(test::read_file(first.file) == first.left);
                EXPECT_TRUE(test::read_file(kept) == damaged);
                test::write_file(kept, kept_bytes);
                break;
            }
            case Then::fifo: {
                const fs::path real = work_ / "real.wav";
                fs::rename(first.file, real);
                ASSERT_EQ(::mkfifo(first.file.c_str(), 0600), 0);
                EXPECT_EQ(start(told), 0);
                EXPECT_TRUE(fs::is_fifo(first.file));
                EXPECT_TRUE(test::read_file(kept) == kept_bytes);
                fs::remove(first.file);
                fs::rename(real, first.file);
                break;
            }
        }
        // The file back and fitting: the chunks go back, with nothing to tell.
        EXPECT_EQ(start(untold), 0);
        expect_whole(first);
        for (const Recorded& r : others) expect_whole(r);
    }
    // The killed copies' shared blocks go, as a later cleanup would take them.
    for (const fs::path& folder : {fs::path(), session}) {
        std::optional<test::ScopedVariable> in_session;
        if (!folder.empty()) in_session.emplace("TOLVANE_SESSION_DIR", folder.string());
        platform::remove_unheld_shared_memory();
        EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
    }
}

// A kill during Record Into, as a user meets it: the recording is whole in its
// temporary file beside the target, which stays as it was. A start with the
// documents folder away (a card out) tells once that the recording waits; a
// later run's Record Into that ends leaves it noted; with the folder back, a
// start keeps it as a recording of its own, byte for byte, and says so; the
// start after that has nothing to tell.
TEST_F(RecordAfterCrash, AKillDuringRecordIntoLosesNoRecording) {
    ASSERT_TRUE(test::has_tool("sox"));
    const std::string told = "wait 0.5\ntap btnClose\nwait 0.5\nclose\n";
    const std::string untold = "wait 0.5\nclose\n";
    const fs::path microphone = sox_sound("microphone.wav", 11025, 60);
    const fs::path away = work_ / "away", elsewhere = work_ / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path target = laid_out("target.wav", 11025, {}, {});
    const Bytes target_before = test::read_file(target);
    auto insert_into = [](const fs::path& file) {
        return [file] { return comm_send_record_insert(liba::from_utf8(file.string()), 1000, false); };
    };
    {
        auto program = record_by(insert_into(target), microphone, 1500);
        comm_stop();
        kill(*program);
    }
    const fs::path temp = documents_ / "insert1.tmp";
    ASSERT_TRUE(fs::exists(temp));
    const Bytes left = test::read_file(temp);
    test::write_file(work_ / "left.wav", left);
    ASSERT_GT(test::sox_decode((work_ / "left.wav").string()).size(), size_t(11025 * 2));
    EXPECT_TRUE(test::read_file(target) == target_before);

    fs::rename(documents_, away);
    EXPECT_EQ(start(told), 0);
    EXPECT_EQ(start(untold), 0);
    const fs::path other = laid_out("other.wav", 11025, {}, {}, elsewhere);
    const size_t other_size = fs::file_size(other);
    {
        auto program = record_by(insert_into(other), microphone, 1000);
        comm_stop();
        close_program_window(wait_for_program_window());
        EXPECT_EQ(program->wait(60000), 0);
    }
    EXPECT_GT(fs::file_size(other), other_size);
    EXPECT_EQ(start(untold), 0);
    fs::rename(away, documents_);

    EXPECT_EQ(start(told), 0);
    EXPECT_FALSE(fs::exists(temp));
    const fs::path kept = kept_alone(target, target_before, left);
    EXPECT_EQ(start(untold), 0);
    EXPECT_TRUE(fs::exists(kept));
    platform::remove_unheld_shared_memory();
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
}

// A kill as a Record Into ends, during its merge: the program runs with files
// that cannot grow past a size the merged file passes (the recording does not),
// and the kernel kills it at that write (SIGXFSZ). The next start removes the
// part of the merged file untold and keeps the recording as a file of its own,
// told once; the target stays as it was.
TEST_F(RecordAfterCrash, AKillDuringTheMergeOfRecordIntoLeavesOnlyTheRecording) {
    ASSERT_TRUE(test::has_tool("sox") && test::has_tool("prlimit"));
    const fs::path microphone = sox_sound("microphone.wav", 11025, 60);
    const fs::path target = documents_ / "target.wav";
    const auto made = test::run({"sox", "-n", "-r", "11025", "-c", "1", "-b", "16", target.string(), "synth", "20",
                                 "sine", "500", "gain", "-6"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const Bytes target_before = test::read_file(target);
    {
        auto program = record_by([&] { return comm_send_record_insert(liba::from_utf8(target.string()), 1000, false); },
                                 microphone, 1000, {"--fsize=300000", "--core=0"});
        comm_stop();
        close_program_window(wait_for_program_window());
        EXPECT_EQ(program->wait(60000), -1);
    }
    const fs::path recording = documents_ / "insert1.tmp", output = documents_ / "insert2.tmp";
    ASSERT_TRUE(fs::exists(recording));
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(fs::file_size(output), 300000u);
    const Bytes left = test::read_file(recording);
    EXPECT_TRUE(test::read_file(target) == target_before);

    EXPECT_EQ(start("wait 0.5\ntap btnClose\nwait 0.5\nclose\n"), 0);
    EXPECT_FALSE(fs::exists(recording));
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(kept_alone(target, target_before, left).empty());
    EXPECT_EQ(start("wait 0.5\nclose\n"), 0);
    platform::remove_unheld_shared_memory();
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
}

}  // namespace
