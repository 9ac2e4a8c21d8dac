// Headless mode shows nothing: the framebuffer is composed on demand (screenshots)
// and input comes from tests, or from a script through a presenter that shows nothing.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/screen.h"
#include "platform/screen/presenter.h"

namespace platform::screen {

// TOLVANE_DISPLAY when it names a back end (then `asked` is set), else sdl when a
// display is there ($DISPLAY or $WAYLAND_DISPLAY), else headless.
DisplayBackend default_backend(bool* asked) {
    *asked = false;
    const char* chosen = std::getenv("TOLVANE_DISPLAY");
    if (chosen && *chosen) {
        *asked = true;
        if (std::strcmp(chosen, "headless") == 0) return DisplayBackend::Headless;
        if (std::strcmp(chosen, "sdl") == 0) return DisplayBackend::Sdl;
        *asked = false;
        std::fprintf(stderr, "Tolvane: TOLVANE_DISPLAY=%s is neither sdl nor headless; it is ignored\n", chosen);
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland) ? DisplayBackend::Sdl : DisplayBackend::Headless;
}

namespace {

// Only waits and wakes, so a scripted headless run is served like a display.
class NullPresenter : public Presenter {
  public:
    void present(const Bitmap&, const Rect&) override {}
    bool poll() override { return true; }
    void wait(int32_t timeout_ms) override {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return woken_; });
        woken_ = false;
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_one();
    }
    void set_title(std::u16string_view) override {}
    void resize(int32_t, int32_t) override {}
    std::vector<uint32_t> read_back() override { return {}; }
    int32_t zoom() const override { return 1; }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

}  // namespace

std::unique_ptr<Presenter> make_null_presenter() {
    return std::make_unique<NullPresenter>();
}

}  // namespace platform::screen
