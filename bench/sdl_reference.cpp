// The bare SDL program that bench/ui_cost.sh sets beside the program, so its figures
// read as ratios on a machine that is busy with other things.
//   sdl_reference WIDTH HEIGHT ZOOM [SECONDS PERIOD_MS]
// opens a window of the given size, presents one frame the way the program's display
// does (the software renderer, a streaming texture of the framebuffer's size scaled up)
// and writes "first-frame SECONDS" (wall clock, to the microsecond) on standard error,
// as the program's script step "mark first-frame" does. With SECONDS, it then waits
// for window events, waking every PERIOD_MS as the program's timer does, until
// SECONDS have passed.
//   sdl_reference --no-window SECONDS PERIOD_MS
// wakes every PERIOD_MS for SECONDS with no window, as the program does headless.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: sdl_reference WIDTH HEIGHT ZOOM [SECONDS PERIOD_MS]\n"
                 "       sdl_reference --no-window SECONDS PERIOD_MS\n");
    return 2;
}

// Wakes every `period_ms` until `seconds` have passed; in a window, between events.
void wake_for(int seconds, int period_ms, bool window) {
    const Uint64 end = SDL_GetTicks64() + Uint64(seconds) * 1000;
    while (SDL_GetTicks64() < end) {
        if (window) {
            SDL_Event event;
            while (SDL_WaitEventTimeout(&event, period_ms)) {
                if (event.type == SDL_QUIT) return;
            }
        } else {
            SDL_Delay(Uint32(period_ms));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--no-window") == 0) {
        const int seconds = std::atoi(argv[2]), period_ms = std::atoi(argv[3]);
        if (seconds <= 0 || period_ms <= 0) return usage();
        if (SDL_Init(SDL_INIT_TIMER) != 0) {
            std::fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
            return 1;
        }
        wake_for(seconds, period_ms, false);
        SDL_Quit();
        return 0;
    }
    if (argc != 4 && argc != 6) return usage();
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), zoom = std::atoi(argv[3]);
    const int seconds = argc == 6 ? std::atoi(argv[4]) : 0, period_ms = argc == 6 ? std::atoi(argv[5]) : 0;
    if (width <= 0 || height <= 0 || zoom <= 0 || (argc == 6 && (seconds <= 0 || period_ms <= 0))) return usage();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl_reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width * zoom, height * zoom, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, width, height)
                                    : nullptr;
    if (!texture) {
        std::fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
        return 1;
    }
    const std::vector<Uint32> frame(size_t(width) * size_t(height), 0xFF1B1F27);
    SDL_UpdateTexture(texture, nullptr, frame.data(), width * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "first-frame %lld.%06ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    if (seconds > 0) wake_for(seconds, period_ms, true);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
