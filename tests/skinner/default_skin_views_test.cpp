// The default skins' string list, tree and tab kinds: each draws from every skin at
// every size without a picture failure, and matches its reviewed picture.
#include <gtest/gtest.h>

#include "default_skin_fixture.h"
#include "skinner/canvas.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/list.h"
#include "skinner/controls/tab.h"
#include "skinner/controls/tree.h"

namespace {

using fw::Kind;
using fw::Surface;
using skinner::Point;

// A string list of input devices, one selected and another under the pointer.
struct ListShowcase : fw::TestForm {
    ListShowcase(skinner::Properties* p, fw::Journal* j, Point size) : TestForm(nullptr, p, u"", j) {
        surface.stretch_over(size);
        set_skin_size(size);
        list.items = {u"Built-in microphone", u"Headset",   u"Bluetooth headset", u"Line in",
                      u"USB microphone",      u"Telephone", u"Radio",             u"Dictaphone"};
    }
    void arrange() {
        list.set_selected_row(1);
        list.set_highlight(0, 3);
    }

    Surface surface{this};
    Kind<skinner::ControlListStringSelectionStrategySingleRow> list{this, u"StringList", {8, 8}, {224, 148}};
};

// A named node drawn as a list item of its tree.
class NamedNode : public skinner::ControlTree::Node {
  public:
    NamedNode(skinner::ControlTree* tree, std::u16string name) : Node(tree), name_(std::move(name)) {}
    void paint(skinner::Canvas& canvas, const Point& position, const Point& size, bool selected,
               bool highlighted) override {
        const skinner::Look& look = get_tree()->get_item_look(selected, highlighted);
        look.picture.draw(canvas, position, size);
        look.font.draw_text(canvas, look.colour, name_, position + Point{4, 0}, size - Point{4, 0},
                            skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
    }

  private:
    std::u16string name_;
};

using Tree = skinner::ControlTreeGeneric<NamedNode>;
struct SingleRowTree : Tree, skinner::GridSelectionStrategySingleRow {
    using Tree::Tree;
};

// Folders two levels deep: open and closed nodes, last children, one selected row and
// another under the pointer.
struct TreeShowcase : fw::TestForm {
    TreeShowcase(skinner::Properties* p, fw::Journal* j, Point size) : TestForm(nullptr, p, u"", j) {
        surface.stretch_over(size);
        set_skin_size(size);
        tree.set_root(std::make_unique<NamedNode>(&tree, u""));
        NamedNode* device = add(tree.get_typed_root(), u"My Device");
        NamedNode* documents = add(device, u"Documents");
        add(add(documents, u"Recordings"), u"2026");
        add(documents, u"Notes");
        add(add(device, u"Music"), u"Albums");
        add(device, u"Temp");
        add(add(tree.get_typed_root(), u"Storage Card"), u"Backup");
        documents->set_expanded(true);
        device->set_expanded(true);
    }
    NamedNode* add(skinner::ControlTree::Node* parent, const char16_t* name) {
        auto* node = new NamedNode(&tree, name);
        parent->add_child(node);
        return node;
    }
    void arrange() {
        tree.set_selected_row(2);
        tree.set_highlight(0, 4);
    }

    Surface surface{this};
    Kind<SingleRowTree> tree{this, u"Tree", {8, 8}, {224, 178}};
};

// A page with its caption and one label.
class Page : public skinner::ControlTabElement {
  public:
    Page(skinner::ControlTabBase* tab, std::u16string caption)
        : ControlTabElement(tab, u"", skinner::MODE_NO_KIND), caption_(std::move(caption)) {
        label.set_text(u"Settings of " + caption_);
    }
    void reload_skin() override {
        ControlTabElement::reload_skin();
        Text = caption_;
    }

  private:
    std::u16string caption_;
    Kind<skinner::ControlFrame> label{get_panel_container(), u"Frame", {16, 40}, {192, 20}};
};

// Tabs whose captions fit, and tabs whose captions need the scroll buttons (a later
// page shown, its header scrolled into view).
struct TabShowcase : fw::TestForm {
    TabShowcase(skinner::Properties* p, fw::Journal* j, Point size) : TestForm(nullptr, p, u"", j) {
        surface.stretch_over(size);
        set_skin_size(size);
    }
    void arrange() {
        fitting.get_header_grid().set_highlight(1, 0);
        pages[3]->set_visible(true);
    }

    Surface surface{this};
    Kind<skinner::ControlTabSkinner> fitting{this, u"TabControl", {8, 8}, {224, 96}};
    Page general{&fitting, u"General"}, sounds{&fitting, u"Sounds"}, keys{&fitting, u"Keys"};
    Kind<skinner::ControlTabSkinner> scrolling{this, u"TabControl", {8, 116}, {224, 96}};
    std::unique_ptr<Page> pages[5] = {
        std::make_unique<Page>(&scrolling, u"General"), std::make_unique<Page>(&scrolling, u"Recording"),
        std::make_unique<Page>(&scrolling, u"Playback"), std::make_unique<Page>(&scrolling, u"Buttons"),
        std::make_unique<Page>(&scrolling, u"Display")};
};

class DefaultSkinViewsTest : public fw::DefaultSkinFixture {
  protected:
    template <class Showcase>
    void draw_everywhere(const char16_t* title, const std::function<void(Showcase&)>& check) {
        for (const fw::SkinScreen& c : fw::kSkinScreens) {
            SCOPED_TRACE(std::string(c.file) + " at " + fw::str(c.screen));
            platform::clear_modal_history();
            draw_showcase<Showcase>(c.file, c.screen, title, check);
            EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
        }
    }
    template <class Showcase>
    void match_golden(const char16_t* title, const std::string& golden) {
        for (Point screen : {Point{240, 320}, Point{480, 640}}) {
            draw_showcase<Showcase>("Tolvane.skin", screen, title, [&](Showcase&) {
                expect_screen_matches(golden + "_" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                                      ".png");
            });
        }
    }
};

TEST_F(DefaultSkinViewsTest, TheStringListDrawsFromEachSkinAsReviewed) {
    draw_everywhere<ListShowcase>(u"List", [](ListShowcase& form) {
        int32_t scale = int32_t(form.get_properties()->get_scale());
        EXPECT_EQ(form.list.get_indent(), 4 * scale);
        for (bool selected : {false, true})
            for (bool highlighted : {false, true})
                EXPECT_TRUE(form.list.get_item_look(selected, highlighted).picture.get_impl()->is_loaded());
        EXPECT_TRUE(form.list.get_vertical_bar().get_own_visible());
    });
    match_golden<ListShowcase>(u"List", "default_string_list");
}

TEST_F(DefaultSkinViewsTest, TheTreeDrawsFromEachSkinAsReviewed) {
    draw_everywhere<TreeShowcase>(u"Tree", [](TreeShowcase& form) {
        int32_t scale = int32_t(form.get_properties()->get_scale());
        EXPECT_EQ(form.tree.get_branch_width(), 16 * scale);
        EXPECT_EQ(form.tree.get_row_count(), 7);
        EXPECT_FALSE(form.tree.get_vertical_bar().get_own_visible());
    });
    match_golden<TreeShowcase>(u"Tree", "default_tree");
}

TEST_F(DefaultSkinViewsTest, TabControlsDrawFromEachSkinAsReviewed) {
    draw_everywhere<TabShowcase>(u"Tabs", [](TabShowcase& form) {
        int32_t scale = int32_t(form.get_properties()->get_scale());
        EXPECT_EQ(form.fitting.get_min_button().get_size().x, 0);
        EXPECT_EQ(form.scrolling.get_min_button().get_size().x, 22 * scale);
        EXPECT_GT(form.scrolling.get_header_grid().get_horizontal_position(), 0);
        EXPECT_TRUE(form.general.get_own_visible());
        EXPECT_TRUE(form.pages[3]->get_own_visible());
        for (auto* b : {&form.scrolling.get_min_button(), &form.scrolling.get_max_button()})
            EXPECT_TRUE(b->get_current_look().picture.get_impl()->is_loaded());
    });
    match_golden<TabShowcase>(u"Tabs", "default_tabs");
}

}  // namespace
