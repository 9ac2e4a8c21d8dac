// Menu entries and popup menus: the native menu an entry tree becomes, the command
// table behind it, and what a popup answers for each way a user leaves it.
#include <tuple>

#include "base/fatal_error.h"
#include "framework_fixture.h"
#include "skinner/pocketpc/menu_entry.h"

namespace {

using namespace platform;
using skinner::MenuEntry;

// Needs no extra state; the cases create their own forms and menus.
class MenuEntryTest : public fw::FrameworkTest {};

// The owner defaults to null, so an entry made without one answers a null owner.
MenuEntry leaf(std::u16string_view name, std::u16string_view text, skinner::Control* owner = nullptr) {
    MenuEntry e(name, text);
    e.set_owner(owner);
    return e;
}

// Cut (shortcut, separator after), Copy (grayed, checked), More > {Paste, Paste Special
// (separator after, but last)}, Delete (separator after, but last).
MenuEntry edit_menu(skinner::Control* cut_owner, skinner::Control* other_owner) {
    // Its five leaves get ids 1 to 5 in depth-first order when shown alone.
    MenuEntry root(u"Edit", u"Edit");
    MenuEntry cut = leaf(u"Cut", u"Cut", cut_owner);
    // Shown as the label, a tab, then the shortcut: "Cut\tCtrl+X".
    cut.shortcut_text = u"Ctrl+X";
    cut.separator_after = true;
    root.children.add(cut);
    MenuEntry copy = leaf(u"Copy", u"Copy", other_owner);
    // Grayed and checked; a grayed item can be chosen neither by label nor by id.
    copy.enabled = false;
    copy.checked = true;
    root.children.add(copy);
    MenuEntry more(u"More", u"More");
    more.children.add(leaf(u"Paste", u"Paste", other_owner));
    MenuEntry special = leaf(u"PasteSpecial", u"Paste Special", other_owner);
    // Its separator is dropped because it is the last item of More.
    special.separator_after = true;
    more.children.add(special);
    root.children.add(more);
    MenuEntry del = leaf(u"Delete", u"Delete");
    // Also last, at the top level, so again no separator shows.
    del.separator_after = true;
    root.children.add(del);
    return root;
}

TEST_F(MenuEntryTest, PopupShowsTheTreeAndAnswersWithTheChosenCommandAndOwner) {
    fw::TestForm form(nullptr, props.get(), u"Basic", &journal);
    show(form);
    // a owns Cut; b owns Copy, Paste and Paste Special.
    fw::RecordingControl a(&form, u"ctlMin", &journal), b(&form, u"ctlMax", &journal);
    const MenuEntry root = edit_menu(&a, &b);

    // Each case scripts how the popup is left, then expects the returned name and owner; "" with a
    // null owner means nothing was chosen.
    struct Case {
        const char* what;
        std::function<void()> script;
        std::u16string name;
        skinner::Control* owner;
    } cases[] = {
        {"the first item", [] { script_menu_answers({MenuAnswer::command(1)}); }, u"Cut", &a},
        {"dismissed", [] { script_menu_answers({MenuAnswer::dismiss()}); }, u"", nullptr},
        {"nothing scripted: dismissed", [] {}, u"", nullptr},
        {"a grayed item is never chosen", [] { script_menu_answers({MenuAnswer::path({u"Copy"})}); }, u"",
         nullptr},
        {"by id, the grayed one", [] { script_menu_answers({MenuAnswer::command(2)}); }, u"", nullptr},
        {"a label up to its tab", [] { script_menu_answers({MenuAnswer::path({u"Cut"})}); }, u"Cut", &a},
        {"through the sub-menu", [] { script_menu_answers({MenuAnswer::path({u"More", u"Paste Special"})}); },
         u"PasteSpecial", &b},
        {"a sub-menu itself is no command", [] { script_menu_answers({MenuAnswer::path({u"More"})}); }, u"",
         nullptr},
        {"an id past the table", [] { script_menu_answers({MenuAnswer::command(9)}); }, u"", nullptr},
        {"the numbered script: the third choosable item",
         [] { script_modal_answers(ModalKind::PopupMenu, {3}); }, u"PasteSpecial", &b},
    };
    for (const Case& c : cases) {
        clear_modal_history();
        c.script();
        // Set beforehand so a dismissal visibly resets it to null.
        skinner::Control* owner = &a;
        EXPECT_EQ(skinner::track_popup_menu(&form, root, skinner::Point{10, 20}, &owner), c.name) << c.what;
        EXPECT_EQ(owner, c.owner) << c.what;
        // Exactly one popup is recorded per call, even when nothing is chosen.
        ASSERT_EQ(modal_history().size(), 1u) << c.what;
    }
    // Called without the owner argument, it still returns just the name.
    EXPECT_EQ(skinner::track_popup_menu(&form, root, skinner::Point{10, 20}), u"") << "no owner asked for";

    // What was shown: ids in depth-first order, the sub-menu item without one, labels
    // with their shortcut, flags, and separators only between items.
    script_menu_answers({MenuAnswer::command(4)});
    clear_modal_history();
    // The two alignment arguments here give right and vertical-centre alignment, as the type check
    // below shows.
    EXPECT_EQ(skinner::track_popup_menu_aligned(&form, root, skinner::Point{10, 20}, 2, 1), u"PasteSpecial");
    auto shown = modal_history();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, ModalKind::PopupMenu);
    EXPECT_EQ(shown[0].owner, form.get_hwnd());
    // The client point (10, 20) becomes (10, 46) on the screen, a vertical shift of 26.
    EXPECT_EQ(shown[0].at, (Point{10, 46})) << "the form's client point on the screen";
    EXPECT_EQ(shown[0].type, TPM_RIGHTALIGN | TPM_VCENTERALIGN | TPM_RETURNCMD);
    EXPECT_EQ(shown[0].answer, 4);
    using Item = std::tuple<std::u16string, uint32_t, uintptr_t, int32_t>;
    std::vector<Item> items;
    for (const ShownMenuItem& e : shown[0].entries)
        items.emplace_back(e.label, e.flags, e.flags & MF_POPUP ? 0 : e.id, e.level);
    EXPECT_EQ(items, (std::vector<Item>{{u"Cut\tCtrl+X", 0, 1, 0},
                                        {u"", MF_SEPARATOR, 0, 0},
                                        {u"Copy", MF_GRAYED | MF_CHECKED, 2, 0},
                                        {u"More", MF_POPUP, 0, 0},
                                        {u"Paste", 0, 3, 1},
                                        {u"Paste Special", 0, 4, 1},
                                        {u"Delete", 0, 5, 0}}));
}

// Checks deep copies, numbering after existing commands, and separator placement.
TEST_F(MenuEntryTest, BuildersNumberAfterEarlierItemsAndCopiesAreDeep) {
    MenuEntry root = edit_menu(nullptr, nullptr);
    MenuEntry copy = root;
    // Changes only the copy's Paste text; a deep copy leaves the original intact.
    copy.children[2].children[0].text = u"Changed";
    EXPECT_EQ(root.children[2].children[0].text, u"Paste");
    EXPECT_TRUE(root.children[3].has_no_children());
    EXPECT_FALSE(root.has_no_children());

    // A table that already holds three commands: the tree's leaves come after them;
    // without an owner list only the names are kept.
    skinner::MenuCommandNames names{u"", u"a", u"b"};
    Hmenu menu = create_popup_menu();
    // Passing no owner list records only the names.
    skinner::append_menu_entries(root, menu, names, nullptr);
    EXPECT_EQ(names, (skinner::MenuCommandNames{u"", u"a", u"b", u"Cut", u"Copy", u"Paste", u"PasteSpecial",
                                                u"Delete"}));
    auto top = get_menu_items(menu);
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0].id, 3u);
    EXPECT_EQ(top[4].id, 7u);
    // The More item's id field holds the handle of its sub-menu.
    auto sub = get_menu_items(static_cast<Hmenu>(top[3].id));
    ASSERT_EQ(sub.size(), 2u) << "no separator after the last item of the sub-menu";
    // Paste Special is the fourth leaf, so its id is 3 + 3 = 6.
    EXPECT_EQ(sub[1].id, 6u);
    Hmenu nested = static_cast<Hmenu>(top[3].id);
    EXPECT_TRUE(destroy_menu(menu));
    // Destroying the top menu also destroys the nested one.
    EXPECT_FALSE(is_menu(nested)) << "sub-menus go with their menu";

    // One entry alone, last of its menu: no separator after it.
    skinner::MenuCommandOwners owners;
    Hmenu single = create_popup_menu();
    // The final true marks the entry as last, so its separator after is left out.
    skinner::append_menu_entry(root.children[0], single, names, &owners, true);
    EXPECT_EQ(get_menu_item_count(single), 1);
    // The owner list gets only this entry's null owner; earlier names get no slots.
    EXPECT_EQ(owners, (skinner::MenuCommandOwners{nullptr}));
    destroy_menu(single);
}

// Index 1 past a single child and index −1 both end the program.
TEST(MenuEntryDeathTest, ReadingOutsideTheChildrenEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "fast");
    MenuEntry root(u"r", u"r");
    root.children.add(MenuEntry(u"a", u"A"));
    EXPECT_EQ(root.children[0].name, u"a");
    EXPECT_EXIT((void)root.children[1], testing::ExitedWithCode(liba::kFatalExitCode),
                "pos is invalid @ VBCollection::operator\\[\\]");
    EXPECT_EXIT((void)root.children[-1], testing::ExitedWithCode(liba::kFatalExitCode), "pos is invalid");
}

}  // namespace
