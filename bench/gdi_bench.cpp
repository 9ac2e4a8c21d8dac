// The cost of the drawing a form pays on every paint: copying the back buffer to
// the screen (one full-screen blit), nine-slice pieces (stretch blits) and masked
// pictures (SRCAND + SRCPAINT); and the one-time decoding of a skin picture.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "platform/gdi.h"

namespace {

using namespace platform;

// Bundles a memory DC with a bitmap selected into it, filled with one colour; since dc is declared
// after bitmap, it is destroyed first, before the bitmap it holds.
struct Target {
    BitmapPtr bitmap;
    DcPtr dc = create_compatible_dc(nullptr);
    Target(int32_t w, int32_t h) : bitmap(create_compatible_bitmap(nullptr, w, h)) {
        select_bitmap(dc.get(), bitmap.get());
        fill_rect(dc.get(), {0, 0, w, h}, {rgb(10, 200, 30)});
    }
};

void BM_BlitFullScreen(benchmark::State& state) {
    Target src(480, 640), dst(480, 640);
    for (auto _ : state)
        bit_blt(dst.dc.get(), 0, 0, 480, 640, src.dc.get(), 0, 0, RasterOp::SrcCopy);
    // Items are destination pixels, 480 × 640 per blit.
    state.SetItemsProcessed(state.iterations() * 480 * 640);
}
BENCHMARK(BM_BlitFullScreen);

void BM_MaskedBlit(benchmark::State& state) {
    Target image(64, 64), mask(64, 64), dst(240, 320);
    for (auto _ : state) {
        // The AND with the mask must come before the OR with the image at the same spot; both
        // count in the items, hence the factor 2.
        bit_blt(dst.dc.get(), 10, 10, 64, 64, mask.dc.get(), 0, 0, RasterOp::SrcAnd);
        bit_blt(dst.dc.get(), 10, 10, 64, 64, image.dc.get(), 0, 0, RasterOp::SrcPaint);
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 2);
}
BENCHMARK(BM_MaskedBlit);

void BM_StretchCentre(benchmark::State& state) {
    Target src(16, 16), dst(240, 320);
    for (auto _ : state)
        stretch_blt(dst.dc.get(), 0, 0, 240, 320, src.dc.get(), 0, 0, 16, 16, RasterOp::SrcCopy);
    state.SetItemsProcessed(state.iterations() * 240 * 320);
}
BENCHMARK(BM_StretchCentre);

void BM_DecodeBmp24(benchmark::State& state) {
    const int32_t w = 240, h = 320;
    // Rows pad to 4 bytes: 240 × 3 = 720, (720 + 3) / 4 × 4 = 720, so no padding here.
    const uint32_t stride = uint32_t(w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + stride * h, 0x5A);
    // Writes v little-endian in n bytes at offset at.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    // A positive height means a bottom-up picture.
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, 0, 4);
    put(46, 0, 4);
    for (auto _ : state) {
        BmpDecoder decoder(32);
        // The 230454-byte file goes in as 56 chunks of 4096 and a last one of 1078.
        for (size_t at = 0; at < file.size(); at += 4096)
            decoder.feed(std::span(file).subspan(at, std::min<size_t>(4096, file.size() - at)));
        benchmark::DoNotOptimize(decoder.finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_DecodeBmp24);

}  // namespace
