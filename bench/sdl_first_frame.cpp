// The yardstick for the program's first frame in an SDL window: a bare SDL program
// that opens a window of the given size, presents one frame the way the program's
// display does (the software renderer, a streaming texture of the framebuffer's size
// scaled up) and writes "first-frame SECONDS" (wall clock, to the microsecond) on
// standard error, as the program's script step "mark first-frame" does.
// Usage: sdl_first_frame WIDTH HEIGHT ZOOM
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sdl_first_frame WIDTH HEIGHT ZOOM\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), zoom = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || zoom <= 0) {
        std::fprintf(stderr, "sdl_first_frame: the sizes are whole numbers above 0\n");
        return 2;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_first_frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl_first_frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width * zoom, height * zoom, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, width, height)
                                    : nullptr;
    if (!texture) {
        std::fprintf(stderr, "sdl_first_frame: %s\n", SDL_GetError());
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
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
