// The soft-key bar of a form, headless: what the platform's bar holds after each
// rebuild (its recorded button operations), how commands and popups travel back to
// the controls, the image strips by screen resolution, and the fatal misuses.
#include <algorithm>
#include <filesystem>

#include "base/fatal_error.h"
#include "framework_fixture.h"
#include "skinner/pocketpc/menu_entry.h"
#include "skinner/pocketpc/menu_main.h"

namespace {

using namespace platform;
using skinner::MenuEntry;

// A bar button that notes the commands it receives.
class NotingButton : public skinner::MenuMainButton {
  public:
    // Hands the base an empty final argument and keeps the journal pointer without owning it; the
    // fixture's journal outlives every button because TearDown clears the buttons first.
    NotingButton(skinner::Container* parent, std::u16string_view name, std::u16string_view caption, int32_t order,
                 fw::Journal* journal)
        : MenuMainButton(parent, name, caption, order, u""), journal_(journal) {}
    // Notes "name:on_command command" before handing the command to the base, so a test sees the
    // call even when the base passes it on; the "Menus:command" lines the tests expect come from
    // that onward path.
    void on_command(const std::u16string& command) override {
        journal_->push_back(fw::narrow(name) + ":on_command " + fw::narrow(command));
        MenuMainButton::on_command(command);
    }

  private:
    // Not owned; points at the fixture's journal.
    fw::Journal* journal_;
};

// The form fills the popups of its sub-menu buttons: "File" with Open and Save, "Edit"
// with one item (owned by the form's content control, so it keeps that owner).
class MenuForm : public fw::TestForm {
  public:
    using TestForm::TestForm;
    // Owner given to the "Undo" entry; while it stays null, Undo is added with no owner.
    skinner::Control* edit_owner = nullptr;
    // Fills a sub-menu popup by its name when the bar is about to show it; a popup with any other
    // name gets no children.
    void on_menu_popup(MenuEntry& popup) override {
        // Appears in the journal as "Menus:menu_popup <name>", which the tests count to prove a
        // popup is filled only when opened.
        note("menu_popup " + fw::narrow(popup.name));
        if (popup.name == u"mnuFile") {
            popup.children.add(MenuEntry(u"Open", u"Open"));
            popup.children.add(MenuEntry(u"Save", u"Save"));
        } else if (popup.name == u"mnuEdit") {
            // Built apart so its owner can be set before the entry is added; the popup keeps this
            // owner and does not replace it with the form's.
            MenuEntry undo(u"Undo", u"Undo");
            undo.set_owner(edit_owner);
            popup.children.add(undo);
        }
    }
};

// Builds one form with a main menu control and any number of bar buttons, and reads back what the
// platform bar recorded.
class MenuBarTest : public fw::FrameworkTest {
  protected:
    // The form "Menus" with its main menu control, shown.
    void make_form() {
        // No parent, the fixture's properties, the skin "Menus", and the fixture journal, so form
        // notes and button notes share one log.
        form = std::make_unique<MenuForm>(nullptr, props.get(), u"Menus", &journal);
        // Registers itself with the form; creating a second one on the same form ends the program,
        // as the misuse test shows.
        menu_main = std::make_unique<skinner::ControlMenuMain>(form.get(), u"ctlMenu", skinner::MODE_NO_KIND);
    }
    // Destroys buttons first, then the menu control, then the form, so no control outlives the
    // form it was added to.
    void TearDown() override {
        buttons.clear();
        menu_main.reset();
        form.reset();
        fw::FrameworkTest::TearDown();
    }
    // The returned pointer stays valid until the buttons are cleared; the cast is sound because
    // the element was just created as a NotingButton.
    NotingButton* add(std::u16string_view name, std::u16string_view caption, int32_t order) {
        buttons.push_back(std::make_unique<NotingButton>(form.get(), name, caption, order, &journal));
        return static_cast<NotingButton*>(buttons.back().get());
    }
    skinner::MenuMainSubMenu* add_sub(std::u16string_view name, std::u16string_view caption, int32_t order) {
        buttons.push_back(std::make_unique<skinner::MenuMainSubMenu>(form.get(), name, caption, order, u""));
        return static_cast<skinner::MenuMainSubMenu*>(buttons.back().get());
    }
    // Null until the form has been shown and a message handled, because the bar is built lazily.
    Hwnd bar() { return form->get_impl().menu_impl.get_bar(); }
    // Uses EXPECT rather than ASSERT so a missing bar reports and then yields an empty state
    // instead of stopping the helper.
    MenuBarState state() {
        MenuBarState s;
        EXPECT_TRUE(get_menu_bar_state(bar(), &s));
        return s;
    }
    // The bar's buttons as "label" (separators "|"), "!" marking disabled ones.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const TbButton& b : state().buttons)
            out.push_back(b.fs_style & TBSTYLE_SEP ? "|"
                                                   : (b.fs_state & TBSTATE_ENABLED ? "" : "!") + fw::narrow(b.label));
        return out;
    }
    // Each rebuild records exactly one "count" operation on the bar, so counting them counts
    // rebuilds.
    int32_t rebuilds() {
        auto ops = state().operations;
        return static_cast<int32_t>(std::count(ops.begin(), ops.end(), "count"));
    }
    // Mimics the bar reporting a click: the command id goes in the WParam and the bar handle in
    // the LParam. The pump then delivers it.
    void send_command(int32_t id) {
        send_message(form->get_hwnd(), WM_COMMAND, static_cast<WParam>(id), to_lparam(bar()));
        pump();
    }
    // Taps the centre of the button's rectangle; at() throws on an index past the bar's buttons.
    void tap_button(size_t index) {
        Rect r = state().rects.at(index);
        screen_tap(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        pump();
    }

    std::unique_ptr<MenuForm> form;
    std::unique_ptr<skinner::ControlMenuMain> menu_main;
    // Holds plain buttons and sub-menu buttons alike through their common base.
    std::vector<std::unique_ptr<skinner::MenuMainButton>> buttons;
};

TEST_F(MenuBarTest, TheBarShowsTheItemsInOrderAndFollowsTheirState) {
    make_form();
    // Order 2, registered first; it must still land after both order-1 buttons.
    add(u"mnuTwo", u"Two", 2);
    NotingButton* first = add(u"mnuFirst", u"&File", 1);
    NotingButton* second = add(u"mnuSecond", u"Second", 1);
    // Checked before show, since the bar only exists after the window is shown and a message is
    // handled.
    ASSERT_FALSE(bar()) << "no bar before the window was shown and a message handled";
    show(*form);
    ASSERT_TRUE(bar());
    EXPECT_EQ(labels(), (std::vector<std::string>{"File", "Second", "Two"}))
        << "order 1 in registration order, then 2; no ampersand on the bar";
    MenuEntry entry;
    first->get_menu_entry(entry);
    EXPECT_EQ(entry.text, u"&File") << "the entry keeps it";
    EXPECT_EQ(entry.owner, first);

    // Bar geometry: the bottom strip the work area leaves free.
    Rect bar_rect;
    get_window_rect(bar(), &bar_rect);
    // A 26-pixel strip along the bottom of the 240×320 screen; the image test expects the same
    // height at width 240.
    EXPECT_EQ(bar_rect, (Rect{0, 294, 240, 320}));
    EXPECT_EQ(get_parent(bar()), form->get_hwnd()) << "owned by the form's window";
    EXPECT_EQ(get_active_window(), form->get_hwnd()) << "the bar never takes the activation";

    // The steps run in sequence and each builds on the state left by the one before, so reordering
    // them changes the expected labels.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> expect;
    } steps[] = {
        {"a hidden item vanishes", [&] { second->set_visible(false); }, {"File", "Two"}},
        {"shown again it comes back at its place", [&] { second->set_visible(true); }, {"File", "Second", "Two"}},
        {"shown twice: still one button",
         [&] {
             // Two refreshes of an already visible item must not add a second button.
             second->refresh_visible();
             second->refresh_visible();
         },
         {"File", "Second", "Two"}},
        {"a separator between buttons", [&] { first->set_separator_after(true); }, {"File", "|", "Second", "Two"}},
        {"none after the last button",
         [&] { static_cast<skinner::MenuMainButton*>(buttons[0].get())->set_separator_after(true); },
         {"File", "|", "Second", "Two"}},
        {"disabled", [&] { second->set_enabled(false); }, {"File", "|", "!Second", "Two"}},
        {"a disabled form disables its items",
         [&] {
             // Second is re-enabled first, so the "!" marks in this step come only from the
             // disabled form.
             second->set_enabled(true);
             form->set_enabled(false);
         },
         {"!File", "|", "!Second", "!Two"}},
    };
    // Every change is followed by a pump, because the bar is rebuilt only once messages are
    // handled.
    for (const Step& s : steps) {
        s.change();
        pump();
        EXPECT_EQ(labels(), s.expect) << s.what;
    }
    // Restores the form so the later checks see enabled buttons.
    form->set_enabled(true);
    pump();

    // Many changes while one message is handled: one rebuild after it.
    int32_t before = rebuilds();
    // The five changes below are made before the pump handles this message. The image set and
    // cleared, and the disable then enable, leave only the new separator after Second, and all of
    // it costs a single rebuild.
    post_message(form->get_hwnd(), WM_USER + 50);  // any message the form does not handle
    first->set_image(0);
    first->set_image(-1);
    second->set_separator_after(true);
    second->set_enabled(false);
    second->set_enabled(true);
    pump();
    EXPECT_EQ(rebuilds(), before + 1);
    // Two separators: the one after File from the step table and the one just set after Second.
    EXPECT_EQ(labels(), (std::vector<std::string>{"File", "|", "Second", "|", "Two"}));

    // A form without timers or input: the change shows after the next pump all the same.
    before = rebuilds();
    // Order 3 places it last; nothing but the pump drives the rebuild.
    add(u"mnuLate", u"Late", 3);
    pump();
    EXPECT_EQ(rebuilds(), before + 1);
    EXPECT_EQ(labels().back(), "Late");
}

TEST_F(MenuBarTest, CommandsReachTheirControlsAndPopupsAreFilledOnDemand) {
    make_form();
    // Gives the Edit popup's Undo entry a real control owner.
    fw::RecordingControl content(form.get(), u"ctlContent", &journal);
    form->edit_owner = &content;
    add(u"mnuPlay", u"Play", 1);
    skinner::MenuMainSubMenu* file = add_sub(u"mnuFile", u"File", 2);
    add_sub(u"mnuEdit", u"Edit", 3);
    show(*form);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Play", "File", "Edit"}));
    auto s = state();
    // Bar commands are numbered from 100 in bar order: Play 100, File 101, Edit 102.
    EXPECT_EQ(s.buttons[0].id_command, 100);
    EXPECT_EQ(s.buttons[0].fs_style, TBSTYLE_AUTOSIZE);
    EXPECT_EQ(s.buttons[1].id_command, 101);
    // A drop-down button without the arrow; its data field holds the popup menu handle, checked
    // next.
    EXPECT_EQ(s.buttons[1].fs_style, TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW | TBSTYLE_AUTOSIZE);
    EXPECT_TRUE(is_menu(static_cast<Hmenu>(s.buttons[1].dw_data)));

    // Ids below 100 or beyond the table go nowhere; 100 reaches its control.
    journal.clear();
    // 0 and 99 fall below the first bar id, and 103 and the larger ids are past the three bar
    // entries, so none of them reaches a button.
    for (int32_t id : {0, 99, 103, 5000, 40011})
        send_command(id);
    EXPECT_EQ(lines("mnu"), std::vector<std::string>{});
    send_command(100);
    EXPECT_EQ(lines("mnu"), std::vector<std::string>{"mnuPlay:on_command mnuPlay"});
    EXPECT_EQ(lines("Menus:command"), std::vector<std::string>{"Menus:command mnuPlay"}) << "and on to its form";

    // A tap on the plain button: its command.
    journal.clear();
    // A tap sends the same command as the WM_COMMAND with id 100 above.
    tap_button(0);
    EXPECT_EQ(lines("mnu"), std::vector<std::string>{"mnuPlay:on_command mnuPlay"});

    // A tap on the drop-down: the form fills the popup (owners assigned), which shows
    // above the button; the chosen item comes back to its owner.
    journal.clear();
    // Clears the earlier modal records so the next history holds only this popup.
    clear_modal_history();
    // Answers the next popup by choosing the item labelled "Save".
    script_menu_answers({MenuAnswer::path({u"Save"})});
    tap_button(1);
    EXPECT_EQ(lines("Menus:menu_popup"), std::vector<std::string>{"Menus:menu_popup mnuFile"});
    EXPECT_EQ(lines("Menus:command"), std::vector<std::string>{"Menus:command Save"});
    auto shown = modal_history();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].items, (std::vector<std::u16string>{u"Open", u"Save"}));
    // Anchored at the button's left edge and at y 294, the bar's top; bottom alignment makes the
    // popup open upwards from there.
    EXPECT_EQ(shown[0].at, (Point{state().rects[1].left, 294})) << "above the button";
    EXPECT_EQ(shown[0].type & TPM_BOTTOMALIGN, TPM_BOTTOMALIGN);
    const auto& names = form->get_impl().menu_impl.get_command_names();
    // Open and Save take ids 103 and 104, right after the three bar ids 100 to 102, so the table
    // has 105 entries.
    ASSERT_EQ(names.size(), 105u);
    EXPECT_EQ(names[103], u"Open");
    EXPECT_EQ(names[104], u"Save");

    // Reopened: the same ids again. Then "Edit" drops File's commands: File's 104 reaches
    // no one, Edit's 103 reaches the owner its handler chose.
    script_menu_answers({MenuAnswer::command(103), MenuAnswer::dismiss()});
    journal.clear();
    tap_button(1);
    // Reopening gives Open the same id 103 again and the table keeps its size.
    EXPECT_EQ(lines("Menus:command"), std::vector<std::string>{"Menus:command Open"});
    EXPECT_EQ(form->get_impl().menu_impl.get_command_names().size(), 105u);
    tap_button(2);
    // Filling Edit's popup replaces File's popup commands with Edit's single Undo at 103, so 104
    // is now past the table.
    EXPECT_EQ(form->get_impl().menu_impl.get_command_names().size(), 104u);
    journal.clear();
    send_command(104);
    EXPECT_EQ(lines("Menus:command"), std::vector<std::string>{}) << "a command of a dropped popup";
    send_command(103);
    // 103 now names Undo, which reaches the content control its handler chose as owner.
    EXPECT_EQ(lines("Menus:command"), std::vector<std::string>{"Menus:command Undo"});

    // A disabled drop-down opens nothing; a popup without entries shows nothing either.
    journal.clear();
    clear_modal_history();
    // The pump rebuilds the bar with File disabled before the tap.
    file->set_enabled(false);
    pump();
    tap_button(1);
    // No popup fill and no modal menu: the disabled drop-down ignores the tap.
    EXPECT_EQ(lines("Menus:menu_popup"), std::vector<std::string>{});
    EXPECT_TRUE(modal_history().empty());
}

TEST_F(MenuBarTest, KeysWalkTheBarAfterF10) {
    make_form();
    add(u"mnuPlay", u"Play", 1);
    add_sub(u"mnuFile", u"File", 2);
    show(*form);
    // The keys are queued at once: the bar's key loop takes them as they come.
    auto keys = [this](std::initializer_list<uint32_t> vks) {
        for (uint32_t vk : vks) {
            input_key(vk, true);
            input_key(vk, false);
        }
        pump();
    };
    journal.clear();
    // Answers the File popup that the keys below open.
    script_menu_answers({MenuAnswer::path({u"Open"})});
    // F10 lights the first button, Right moves on, Enter opens the File popup.
    keys({VK_F10, VK_RIGHT, VK_RETURN});
    EXPECT_EQ(lines("Menus:command"), std::vector<std::string>{"Menus:command Open"});
    // Escape leaves the bar, so Enter goes to the form again.
    journal.clear();
    // After Escape the bar no longer takes keys, so Enter reaches the form, which records a
    // form_key_down line, and no menu command is noted.
    keys({VK_F10, VK_ESCAPE, VK_RETURN});
    EXPECT_EQ(lines("mnu"), std::vector<std::string>{});
    EXPECT_EQ(lines("Menus:form_key_down 9"), (std::vector<std::string>{"Menus:form_key_down 9"}));
    // Left wraps round to the last button and back; Space presses.
    journal.clear();
    // F10 lights Play, the first button. Left wraps to File, the last, and a second Left returns
    // to Play, which Space then presses.
    keys({VK_F10, VK_LEFT, VK_LEFT, VK_SPACE});
    EXPECT_EQ(lines("mnu"), std::vector<std::string>{"mnuPlay:on_command mnuPlay"});
    // A tap leaves the bar and reaches what it was aimed at.
    journal.clear();
    // F10 is queued without a pump, so the tap arrives while the bar still holds the keys; it must
    // leave the bar and press Play.
    input_key(VK_F10, true);
    input_key(VK_F10, false);
    Rect r = state().rects.at(0);
    screen_tap(Point{r.left + 2, r.top + 4});
    pump();
    EXPECT_EQ(lines("mnu"), std::vector<std::string>{"mnuPlay:on_command mnuPlay"});
}

TEST_F(MenuBarTest, ImageStripsFollowTheScreenResolution) {
    // The application directory comes from the environment; each case rebuilds its res folder from
    // the toolbar strips in the source tree.
    const std::filesystem::path app = std::getenv("TOLVANE_APP_DIR");
    const std::filesystem::path source = std::filesystem::path(TOLVANE_SOURCE_DIR) / "resources" / "toolbar";
    std::filesystem::create_directories(app / "res");
    // Each case gives a screen size, the strip files present and the image size expected; 0 means
    // buttons without images.
    struct Case {
        const char* what;
        int32_t width, height;
        std::vector<const char*> files;
        int32_t image_size;
    } cases[] = {
        {"96 dpi: the 16-pixel strip", 240, 320, {"115.png", "125.png"}, 16},
        {"192 dpi: the 32-pixel strip", 480, 640, {"115.png", "125.png"}, 32},
        {"192 dpi without strip 125: the 16-pixel one", 480, 640, {"115.png"}, 16},
        {"no strip at all: buttons without images", 240, 320, {}, 0},
    };
    for (const Case& c : cases) {
        // Clears the strips the previous case copied, so each case sees only its own files.
        std::filesystem::remove_all(app / "res");
        std::filesystem::create_directories(app / "res");
        for (const char* f : c.files)
            std::filesystem::copy_file(source / f, app / "res" / f);
        open_screen(c.width, c.height);
        make_form();
        // No caption: besides image 0, this button is expected to have no autosize style.
        skinner::MenuMainButton* b = add(u"mnuPlay", u"", 1);
        b->set_image(0);
        // Index 16 lies past a 16-image strip (0–15), so the button gets no image.
        add(u"mnuFar", u"Far", 2)->set_image(16);  // beyond the strip: no image
        show(*form);
        auto s = state();
        EXPECT_EQ(s.image_size, c.image_size) << c.what;
        // A loaded strip holds 16 images; with none loaded the count is 0.
        EXPECT_EQ(s.image_count, c.image_size ? 16 : 0) << c.what;
        ASSERT_EQ(s.buttons.size(), 2u) << c.what;
        EXPECT_EQ(s.buttons[0].i_bitmap, c.image_size ? 0 : I_IMAGENONE) << c.what;
        EXPECT_EQ(s.buttons[0].fs_style, 0) << "no label: no autosize; " << c.what;
        EXPECT_EQ(s.buttons[1].i_bitmap, I_IMAGENONE) << c.what;
        Rect r;
        get_window_rect(bar(), &r);
        // The bar is 26 pixels high at width 240 and twice that at width 480.
        EXPECT_EQ(r.height(), c.width == 480 ? 52 : 26) << c.what;
        // Destroys in the same order as TearDown, so the next case builds a fresh form on its new
        // screen.
        buttons.clear();
        menu_main.reset();
        form.reset();
    }
    // Leaves no strips behind for later tests.
    std::filesystem::remove_all(app / "res");
}

TEST_F(MenuBarTest, AFailedBarGivesItsToolbarIdBack) {
    // The number of free toolbar ids before any bar exists.
    const size_t pool = skinner::toolbar_id_pool().size();
    set_menu_bar_fails(true);
    make_form();
    add(u"mnuPlay", u"Play", 1);
    // Every show, refresh and pump round tries to build the bar and fails. The unchanged pool
    // afterwards shows each failed attempt gave its id back.
    for (int i = 0; i < 7; ++i) {
        show(*form);
        form->refresh_soft_buttons();
        pump();
    }
    EXPECT_FALSE(bar());
    EXPECT_EQ(skinner::toolbar_id_pool().size(), pool);
    set_menu_bar_fails(false);
    form->refresh_soft_buttons();
    pump();
    EXPECT_TRUE(bar());
    // A bar that was built holds exactly one id.
    EXPECT_EQ(skinner::toolbar_id_pool().size(), pool - 1);
    buttons.clear();
    menu_main.reset();
    form.reset();
    // Destroying the form returns that id.
    EXPECT_EQ(skinner::toolbar_id_pool().size(), pool) << "given back with the form";
}

TEST_F(MenuBarTest, MisuseEndsTheProgram) {
    // "fast" forks without re-running the test, so each death block below runs only its own code.
    GTEST_FLAG_SET(death_test_style, "fast");
    make_form();
    // A second main menu control on the same form.
    EXPECT_EXIT(skinner::ControlMenuMain(form.get(), u"ctlMenu", skinner::MODE_NO_KIND),
                testing::ExitedWithCode(liba::kFatalExitCode),
                "Menu main is already exists @ Form::register_menu_main");
    // Asks the fixture's form to drop a menu control that belongs to another form.
    EXPECT_EXIT(
        {
            fw::TestForm other(nullptr, props.get(), u"Menus", nullptr);
            skinner::ControlMenuMain stray(&other, u"ctlMenu", skinner::MODE_NO_KIND);
            form->unregister_menu_main(&stray);
        },
        testing::ExitedWithCode(liba::kFatalExitCode), "Menus do not match @ Form::unregister_menu_main");
    // Each shown form with a main menu holds a toolbar id, and six forms alive at once must
    // exhaust the pool before the loop ends.
    EXPECT_EXIT(
        {
            std::vector<std::unique_ptr<fw::TestForm>> forms;
            std::vector<std::unique_ptr<skinner::ControlMenuMain>> menus;
            for (int i = 0; i < 6; ++i) {
                forms.push_back(std::make_unique<fw::TestForm>(nullptr, props.get(), u"Menus", nullptr));
                menus.push_back(
                    std::make_unique<skinner::ControlMenuMain>(forms.back().get(), u"ctlMenu", skinner::MODE_NO_KIND));
                show(*forms.back());
            }
        },
        testing::ExitedWithCode(liba::kFatalExitCode),
        "Add more tolbar ids to the resource file! :\\) @ ControlMenuMainImpl");
}

}  // namespace
