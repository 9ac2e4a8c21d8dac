// The cost of what controls do on every paint with text and alpha pictures: drawing a
// list cell's caption, shortening a long path with an ellipsis (a binary search of
// measurements) and blending an alpha picture over a row.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <fstream>
#include <vector>

#include "base/utf.h"
#include "platform/font.h"
#include "skinner/canvas.h"
#include "skinner/font.h"
#include "skinner/picture.h"

namespace {

using skinner::Point;

struct Target {
    platform::BitmapPtr bitmap = platform::create_compatible_bitmap(nullptr, 240, 320);
    platform::DcPtr dc = platform::create_compatible_dc(nullptr);
    skinner::Canvas canvas;
    Target() : canvas(std::make_unique<skinner::CanvasImpl>(dc.get(), Point{0, 0}, Point{240, 320})) {
        platform::select_bitmap(dc.get(), bitmap.get());
    }
};

void BM_DrawCaption(benchmark::State& state) {
    Target t;
    skinner::Font font;
    font.set_spec(u"14 0 0 0 Tahoma");
    for (auto _ : state)
        font.draw_text(t.canvas, {0, 0, 0, 255}, u"Recording 2026-12-14 09.30.wav", {4, 4}, {232, 20},
                       skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}
BENCHMARK(BM_DrawCaption);

void BM_FrontEllipsisOfAPath(benchmark::State& state) {
    Target t;
    skinner::Font font;
    font.set_spec(u"14 0 0 0 Tahoma");
    const std::u16string path =
        u"/home/user/Documents/Recordings/2026/12/14/Interview with the committee.wav";
    for (auto _ : state)
        font.draw_text_front_ellipsis(t.canvas, {0, 0, 0, 255}, path, {4, 4}, {160, 20},
                                      skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}
BENCHMARK(BM_FrontEllipsisOfAPath);

// Measuring a 40-character line at a cell of state.range(0) pixels: advances only, so
// a 1024-pixel font should cost about what a 16-pixel one does.
void BM_MeasureLine(benchmark::State& state) {
    skinner::Font font;
    std::u16string spec = liba::from_utf8(std::to_string(state.range(0)) + " 0 0 0 Tahoma");
    font.set_spec(spec);
    const std::u16string line = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    for (auto _ : state)
        benchmark::DoNotOptimize(font.measure_text(line));
}
BENCHMARK(BM_MeasureLine)->Arg(16)->Arg(1024);

// A label far too narrow for its 40 characters at the largest skin font: the ellipsis
// search measures, and only the ellipsis character is rendered.
void BM_EndEllipsisAtTheLargestFont(benchmark::State& state) {
    Target t;
    skinner::Font font;
    font.set_spec(u"1024 0 0 0 Tahoma");
    const std::u16string line = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    for (auto _ : state)
        font.draw_text_end_ellipsis(t.canvas, {0, 0, 0, 255}, line, {4, 4}, {232, 300},
                                    skinner::HAlignment::LEFT, skinner::VAlignment::TOP);
}
BENCHMARK(BM_EndEllipsisAtTheLargestFont)->Unit(benchmark::kMillisecond);

// A 24-bit BMP of w × h in one colour, or an 8-bit grey ramp for the alpha map.
std::vector<uint8_t> bmp(int32_t w, int32_t h, bool grey) {
    int32_t bits = grey ? 8 : 24;
    int32_t stride = (bits * w + 31) / 32 * 4;
    int32_t palette = grey ? 256 * 4 : 0;
    std::vector<uint8_t> v(size_t(14 + 40 + palette + stride * h));
    auto put = [&](size_t at, uint32_t x, int n) {
        for (int i = 0; i < n; ++i)
            v[at + i] = uint8_t(x >> (8 * i));
    };
    v[0] = 'B';
    v[1] = 'M';
    put(2, uint32_t(v.size()), 4);
    put(10, uint32_t(14 + 40 + palette), 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, uint32_t(bits), 2);
    for (int i = 0; grey && i < 256; ++i)
        put(54 + 4 * i, uint32_t(i) * 0x010101u, 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            size_t at = size_t(14 + 40 + palette + y * stride);
            if (grey)
                v[at + x] = uint8_t(x * 255 / (w - 1));
            else
                put(at + size_t(3 * x), 0x3060C0, 3);
        }
    return v;
}

void BM_AlphaPictureOverARow(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("tolvane_text_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (auto [name, grey] : {std::pair{"glow.bmp", false}, std::pair{"glow_8.bmp", true}}) {
        auto bytes = bmp(32, 16, grey);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    {
        Target t;
        skinner::Picture glow;
        std::u16string text = u"0 0 8 4 24 12 32 16 stretch glow";
        glow.parse(text.data(), text.data() + text.size(), liba::from_utf8((dir / "main.skin").string()),
                   1.0);
        for (auto _ : state)
            glow.draw(t.canvas, {0, 40}, {240, 40});
        state.SetItemsProcessed(state.iterations() * 240 * 40);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AlphaPictureOverARow);

}  // namespace
