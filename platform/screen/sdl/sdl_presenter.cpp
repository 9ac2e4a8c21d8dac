// The SDL2 window that shows the framebuffer at an integer zoom: the left mouse button
// is the stylus, the keyboard gives keys and characters, F1-F8 are the hardware buttons.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen/presenter.h"
#include "platform/utf.h"
#include "platform/window.h"

namespace platform::screen {

namespace {

int32_t zoom_for(int32_t width) {
    if (const char* z = std::getenv("TOLVANE_ZOOM")) {
        int v = std::atoi(z);
        if (v >= 1 && v <= 8) return v;
    }
    return width <= 320 ? 2 : 1;
}

// The handheld's virtual key of an SDL key; 0 for keys it does not have.
uint32_t vk_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + static_cast<uint32_t>(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + static_cast<uint32_t>(k - SDLK_0);
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        case SDLK_APPLICATION:
            return VK_APPS;
    }
    return 0;
}

class SdlPresenter final : public Presenter {
  public:
    ~SdlPresenter() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL also lets go of what it holds process-wide (its D-Bus link).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    bool open(int32_t width, int32_t height) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        zoom_ = zoom_for(width);
        window_ = SDL_CreateWindow("Tolvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * zoom_,
                                   height * zoom_, 0);
        if (!window_) return false;
        // The software renderer works on every display, Xvfb included; the frame is small.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return false;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        SDL_StartTextInput();
        return resize_texture(width, height);
    }

    void present(const Bitmap& framebuffer) override {
        BitmapDesc d;
        if (!get_object(&framebuffer, &d) || d.width != width_ || std::abs(d.height) != height_) return;
        SDL_UpdateTexture(texture_, nullptr, d.bits, d.width_bytes);
        draw();
        SDL_RenderPresent(renderer_);
    }

    bool poll() override {
        SDL_Event e;
        bool open = true;
        while (SDL_PollEvent(&e)) {
            if (e.type != SDL_TEXTINPUT) flush_key();
            switch (e.type) {
                case SDL_QUIT:
                    open = false;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT)
                        input_stylus(e.type == SDL_MOUSEBUTTONDOWN ? StylusAction::Down : StylusAction::Up,
                                     Point{e.button.x / zoom_, e.button.y / zoom_});
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.state & SDL_BUTTON_LMASK)
                        input_stylus(StylusAction::Move, Point{e.motion.x / zoom_, e.motion.y / zoom_});
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    on_key(e.key.keysym.sym, e.type == SDL_KEYDOWN);
                    break;
                case SDL_TEXTINPUT:
                    on_text(e.text.text);
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        draw();
                        SDL_RenderPresent(renderer_);
                    }
                    break;
            }
        }
        flush_key();
        return open;
    }

    void resize(int32_t width, int32_t height) override {
        SDL_SetWindowSize(window_, width * zoom_, height * zoom_);
        resize_texture(width, height);
    }

    std::vector<uint32_t> read_back() override {
        int w = width_ * zoom_, h = height_ * zoom_;
        std::vector<uint32_t> shown(static_cast<size_t>(w) * static_cast<size_t>(h));
        draw();
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), w * 4) != 0)
            return {};
        SDL_RenderPresent(renderer_);
        std::vector<uint32_t> out;
        out.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                uint32_t p = shown[static_cast<size_t>(y * zoom_) * static_cast<size_t>(w) +
                                   static_cast<size_t>(x * zoom_)];
                out.push_back(rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                  static_cast<uint8_t>(p)));
            }
        return out;
    }

    int32_t zoom() const override { return zoom_; }

  private:
    bool resize_texture(int32_t width, int32_t height) {
        if (texture_) SDL_DestroyTexture(texture_);
        width_ = width;
        height_ = height;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                     height);
        if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        return texture_ != nullptr;
    }

    void draw() {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }

    void on_key(SDL_Keycode k, bool down) {
        if (k >= SDLK_F1 && k <= SDLK_F8) {
            input_button(static_cast<int32_t>(k - SDLK_F1) + 1, down);
            return;
        }
        uint32_t vk = vk_of(k);
        // A key that types waits for its text, so that its character is the one the
        // keyboard layout made (shifted digits, accents).
        if (down && k >= 32 && k < 127) {
            pending_vk_ = vk;
            has_pending_ = true;
            return;
        }
        if (vk) input_key(vk, down);
    }

    void on_text(const char* utf8) {
        std::u16string text = from_utf8(utf8);
        size_t first = 0;
        if (has_pending_ && !text.empty()) {
            input_key(pending_vk_, true, text[0]);
            has_pending_ = false;
            first = 1;
        }
        for (size_t i = first; i < text.size(); ++i)
            input_char(text[i]);
    }

    void flush_key() {
        if (!has_pending_) return;
        has_pending_ = false;
        if (pending_vk_) input_key(pending_vk_, true);
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t zoom_ = 1;
    uint32_t pending_vk_ = 0;
    bool has_pending_ = false;
};

}  // namespace

std::unique_ptr<Presenter> make_sdl_presenter(int32_t width, int32_t height) {
    auto p = std::make_unique<SdlPresenter>();
    if (!p->open(width, height)) return nullptr;
    return p;
}

}  // namespace platform::screen
