// A kill during Record After, as a user meets it: the program, recording after the
// end of a file whose audio other chunks follow, is killed; the next start gives
// the file back every chunk after the audio that reached the disk, outside tools
// and the program play it, and Record After works on it again.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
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
                      const std::vector<Chunk>& extra) {
        const fs::path path = documents_ / name;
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
        auto program = std::make_unique<test::ChildProcess>(
            command({"TOLVANE_AUDIO=file:" + microphone.string() + ","}, {"-hide"}));
        EXPECT_TRUE(wait_for_program_window());
        EXPECT_TRUE(comm_start_default());
        EXPECT_TRUE(wait_for_state(1));  // stopped: the program takes commands
        EXPECT_TRUE(comm_send_record_append(liba::from_utf8(file.string()), false));
        PlayerStatus status{};
        for (int i = 0; i < 600 && !(status.state == 3 && status.position_ms >= ms); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!comm_send_status(&status, false)) status = {};
        }
        EXPECT_EQ(status.state, 3);
        return program;
    }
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
        const fs::path kept = liba::to_utf8(audio::kept_chunks_path(liba::from_utf8(file.string())));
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

}  // namespace
