// Skin lookups run on every reload of every control: a property is found in place
// with one name comparison per tree level, and a skin is checked once at load.
// Reads the test skin the build compiles into the program folder.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/path.h"
#include "skinner/properties.h"
#include "skinner/skin_header_buffer.h"

namespace {

std::u16string test_skin() {
    return os::expand_path(u"%app_path%/test_skins/lookup.skin");
}

// The longest road: a control's own node, then its kind and the kind's base.
void BM_StringThroughKindAndBase(benchmark::State& state) {
    skinner::Properties p(test_skin(), {240, 320});
    if (!p.has_skin()) state.SkipWithError("test skin missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(p.get_string(u"Button", u"btnOK", u"Main", u"Only", u""));
}
BENCHMARK(BM_StringThroughKindAndBase);

void BM_ScaledPoint(benchmark::State& state) {
    skinner::Properties p(test_skin(), {480, 640});
    for (auto _ : state)
        benchmark::DoNotOptimize(p.get_point(u"Button", u"btnOK", u"Main", u"Size", {}));
}
BENCHMARK(BM_ScaledPoint);

void BM_ValidateImage(benchmark::State& state) {
    std::vector<uint8_t> image;
    if (!skinner::read_skin_image(test_skin(), image)) state.SkipWithError("test skin missing");
    std::string why;
    for (auto _ : state)
        benchmark::DoNotOptimize(skinner::validate_skin_image(image.data(), image.size(), why));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ValidateImage);

// Read from the zip, check, choose the resolution, apply an empty language table.
void BM_LoadSkin(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(skinner::PropertiesImpl(test_skin(), u"", {240, 320}).has_header());
}
BENCHMARK(BM_LoadSkin);

}  // namespace
