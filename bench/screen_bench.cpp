// One frame of a level meter redrawn 25 times a second, as the main form's tick does:
// the meter's strip is invalidated and painted, and the screen composed (headless) or
// composed and presented by the SDL window (run under `xvfb-run -a -s "-screen 0
// 1024x768x24"` for that path). core_percent_at_25fps is the share of a core the meter
// costs at 25 frames a second (this process's CPU time per frame × 25); the goal is a
// few percent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include "platform/gdi.h"
#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

namespace {

LResult meter_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m != WM_PAINT) return default_window_proc(h, m, w, l);
    PaintStruct ps;
    Dc* dc = begin_paint(h, &ps);
    int32_t level = get_window_long(h, GWL_USERDATA);
    fill_rect(dc, Rect{0, 0, 240, 320}, Brush{rgb(0x1B, 0x1F, 0x27)});
    for (int32_t x = 0; x < level; x += 4)
        fill_rect(dc, Rect{20 + x, 150, 22 + x, 170}, Brush{x < 150 ? rgb(0x3D, 0xD6, 0x8C) : rgb(0xE5, 0x48, 0x4D)});
    end_paint(h, &ps);
    return 0;
}

void BM_MeterFrame(benchmark::State& state) {
    bool sdl = state.range(0) == 1;
    reset_window_system();
    if (!screen_open(sdl ? DisplayBackend::Sdl : DisplayBackend::Headless)) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    register_class(WndClass{0, meter_proc, u"Meter"});
    Hwnd h = create_window(0, u"Meter", u"Meter", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
    pump_until_idle();
    int32_t level = 0;
    Rect strip{20, 150, 220, 170};
    std::clock_t cpu_start = std::clock();
    for (auto _ : state) {
        level = (level + 7) % 200;
        set_window_long(h, GWL_USERDATA, level);
        invalidate_rect(h, &strip, false);
        pump_until_idle();  // paints, and with a display presents
        if (!sdl) benchmark::DoNotOptimize(screen_compose());
    }
    double cpu_per_frame = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC /
                           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["core_percent_at_25fps"] = cpu_per_frame * 25 * 100;
    destroy_window(h);
    screen_close();
}
BENCHMARK(BM_MeterFrame)->Arg(0)->Arg(1)->ArgName("sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
