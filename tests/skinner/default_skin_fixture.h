// The default skins of the program folder, and a showcase form drawn from one of them
// at a screen size the way users see it (the real face, below the taskbar strip).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "framework_fixture.h"

namespace fw {

inline std::u16string default_skin(const char* file) {
    return liba::from_utf8((std::filesystem::path(TOLVANE_BIN_DIR) / file).string());
}

// Each default skin at a screen size of each scale it is drawn for.
struct SkinScreen {
    const char* file;
    Point screen;
};
inline const SkinScreen kSkinScreens[] = {
    {"Tolvane.skin", {240, 320}},          {"Tolvane.skin", {480, 640}},
    {"TolvaneLandscape.skin", {320, 240}}, {"TolvaneLandscape.skin", {640, 480}},
    {"Settings.skin", {240, 320}},         {"Settings.skin", {640, 480}},
};

// A control placed in scale-1 pixels, whatever its constructor takes.
template <class C>
class Placed : public C {
  public:
    template <class... Args>
    Placed(Point at, Point size, Args&&... args) : C(std::forward<Args>(args)...), at_(at), size_(size) {}
    void reload_skin() override {
        C::reload_skin();
        double scale = this->get_properties()->get_scale();
        this->skin_position = skinner::scaled_point(at_, scale);
        this->skin_size = skinner::scaled_point(size_, scale);
    }

  private:
    Point at_, size_;
};

// A control built from a kind alone, given its place in scale-1 pixels; arguments
// between the kind and the mode follow the place.
template <class C>
class Kind : public Placed<C> {
  public:
    template <class... Rest>
    Kind(skinner::Container* parent, std::u16string_view kind, Point at, Point size, Rest... rest)
        : Placed<C>(at, size, parent, kind, rest..., skinner::MODE_KIND_ONLY) {}
};

// The surface under the controls, as a form of the skin would draw it.
class Surface : public skinner::Control {
  public:
    explicit Surface(skinner::Container* parent) : Control(parent, u"", skinner::MODE_NO_KIND) {}
    void reload_skin() override {
        Control::reload_skin();
        skin_size = size_;
    }
    void paint(skinner::Canvas& canvas, const Point&, const Point&) override {
        canvas.fill_rect(position, size, skinner::Colour{0x1B, 0x1F, 0x27, 255});
    }
    void stretch_over(Point s) { size_ = s; }

  private:
    Point size_;
};

// An unnamed form of a skin with the surface under its controls, for draw_showcase:
// subclasses add the controls to show and may arrange them.
struct ShowcaseForm : TestForm {
    ShowcaseForm(skinner::Properties* p, Journal* j, Point size) : TestForm(nullptr, p, u"", j) {
        surface.stretch_over(size);
        set_skin_size(size);
    }
    void arrange() {}

    Surface surface{this};
};

class DefaultSkinFixture : public FrameworkTest {
  protected:
    // A Showcase (constructed from the store, the journal and the area below the
    // strip) shown at the screen's size, put in its states (arrange), titled, then
    // handed to `check`; the store has the language file when one is named.
    template <class Showcase>
    void draw_showcase(const char* file, Point screen, const char16_t* title,
                       const std::function<void(Showcase&)>& check, const char* language = nullptr) {
        open_screen(screen.x, screen.y);
        platform::set_test_font(0);  // the real face, as users see it
        skinner::Properties skin(default_skin(file), screen);
        ASSERT_TRUE(skin.has_skin()) << file;
        if (language) {
            ASSERT_TRUE(skin.load_language(default_skin(language))) << language;
        }
        int32_t strip = platform::taskbar_height(screen.x);
        Point area{screen.x, screen.y - strip};
        Showcase form(&skin, &journal, area);
        show(form);
        form.move_window(Point{0, strip}, area);
        form.set_rect(Point{}, area);
        form.arrange();
        platform::set_window_text(form.get_hwnd(), title);
        pump();
        check(form);
    }
};

}  // namespace fw
