// Bytes as a settings file left by an older version or edited by hand: loading
// must keep the values later code indexes with in range and the schedule
// sorted, and what is saved must load back as the same record.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/settings.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path& name = fuzz::temp_folder();
        // The record counts the hardware keys in the registry: a store of our own.
        setenv("TOLVANE_REGISTRY", (name / "registry.xml").c_str(), 1);
        return name;
    }();
    return path;
}

void check(const AppSettings& s) {
    if (s.booster < 0 || s.booster > 3 || s.noise < 0 || s.noise > 3 || s.limiter < 0 || s.limiter > 3)
        abort();
    if (!(s.speed >= 0.5 && s.speed <= 2.0)) abort();
    if (!(s.vas_threshold >= 0.0 && s.vas_threshold <= 1.0)) abort();
    if (!(s.input_level >= 0.0 && s.input_level <= 1.0)) abort();
    for (const EqualizerBand& band : s.equalizer)
        if (!std::isfinite(band.frequency) || !std::isfinite(band.amplitude) || !std::isfinite(band.width))
            abort();
    if (s.buttons.size() != AppSettings().buttons.size()) abort();
    for (int i = 1; i < s.schedule.size(); ++i)
        if (s.schedule[i].Begin < s.schedule[i - 1].Begin) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = folder() / "Tolvane.xml";
    fuzz::write_file(file, data, size);
    const std::u16string path = liba::from_utf8(file.string());
    AppSettings loaded;
    if (!loaded.load(path)) abort();
    check(loaded);

    // Doubles are written with six decimals, so the first save may round them;
    // from then on a save and a load change nothing.
    if (!loaded.save(path)) abort();
    AppSettings once;
    once.load(path);
    check(once);
    if (!once.save(path)) abort();
    AppSettings twice;
    twice.load(path);
    if (!(twice == once)) abort();
    return 0;
}
