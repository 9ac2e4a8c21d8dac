/*
 * Implements the skin page of the settings dialog. `categories` holds one SkinDesc per category,
 * with its caption, kind, screen size and chosen skin path. Choosing a category runs a SkinFinder
 * for that kind and size and fills cmbNames with the result. Choosing a skin shows its preview,
 * enables Delete for installed skins and writes the skin's path back into the category. That path
 * is where the page records the user's choice. Delete removes the skin file and then its registry
 * keys.
 */
#include "app/tab_element_settings_skin.h"

#include <algorithm>

#include "base/file_info.h"
#include "base/path.h"
#include "base/registry.h"
#include "skinner/canvas.h"

using skinner::Point;

void TabElementSettingsSkin::ControlPreview::paint(skinner::Canvas& canvas, const Point& dirty_position,
                                                   const Point& dirty_size) {
    Point picture_size = picture.get_size();
    // Either side 0 would divide by zero and shows nothing anyway.
    if (picture_size.x > 0 && picture_size.y > 0) {
        // The scale keeps the aspect ratio and fits the picture inside the control. For example, a
        // 200 x 100 picture in a 100 x 100 control gives min(0.5, 1.0) = 0.5 and is drawn at 100 x
        // 50 from the control's position.
        double scale = std::min(double(size.x) / picture_size.x, double(size.y) / picture_size.y);
        picture.draw(canvas, position, Point{int32_t(picture_size.x * scale), int32_t(picture_size.y * scale)});
    }
    // The base paint runs after the preview, so it draws over the picture.
    skinner::Control::paint(canvas, dirty_position, dirty_size);
}

void TabElementSettingsSkin::ControlPreview::reload_skin() {
    skinner::Control::reload_skin();
    picture = get_picture(u"Normal", picture);
}

void TabElementSettingsSkin::ControlComboBoxSkins::on_selection_changed(skinner::Control* sender) {
    // With no valid selection the frame shows an empty text.
    bool shown = selected_index >= 0 && selected_index < int32_t(items.size());
    frame.set_text(shown ? items[size_t(selected_index)].name : std::u16string());
    ControlComboBoxGenericReadonly::on_selection_changed(sender);
}

void TabElementSettingsSkin::ControlComboBoxSkins::paint_item(int32_t, int32_t row, skinner::Canvas& canvas,
                                                               const Point& at, const Point& cell, bool selected,
                                                               bool highlighted) {
    if (!list || row < 0 || row >= int32_t(items.size())) return;
    const skinner::Look& look = list->get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    const Point& border_min = list->get_border_min();
    const Point& border_max = list->get_border_max();
    // The text area is the cell shrunk by both borders. A 100-wide cell with borders of 4 and 4
    // gives a 92-wide area that starts 4 in.
    look.font.draw_text(canvas, look.colour, items[size_t(row)].name, at + border_min,
                        cell - border_min - border_max, skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}

// The page's controls are looked up by name in the panel container. The search root and skins key
// feed every finder run, and the prefix builds each skin's own registry key.
TabElementSettingsSkin::TabElementSettingsSkin(skinner::ControlTabBase* tab, std::u16string_view page_name,
                                               int32_t mode, std::u16string_view search_root,
                                               std::u16string_view skins_key, std::u16string_view app_key_prefix)
    : ControlTabElement(tab, page_name, mode),
      cmbNames(&panel_container, u"cmbNames", skinner::MODE_SKIN_KIND),
      cmbCategory(&panel_container, u"cmbCategory", skinner::MODE_SKIN_KIND),
      frmPreview(&panel_container, u"frmPreview", skinner::MODE_SKIN_KIND),
      btnDelete(&panel_container, u"btnDelete", skinner::MODE_SKIN_KIND),
      search_root(search_root),
      skins_key(skins_key),
      app_key_prefix(app_key_prefix) {}

void TabElementSettingsSkin::reload_skin() {
    ControlTabElement::reload_skin();
    // Rebuilt, not appended to: a rotation or a language change reloads the page
    // while the dialog is open.
    int32_t selected = cmbCategory.get_selected_index();
    cmbCategory.items.clear();
    for (const SkinFinder::SkinDesc& category : categories) cmbCategory.items.push_back(category.name);
    // An out-of-range index, such as -1 before any selection, selects the first category instead.
    if (selected < 0 || selected >= int32_t(categories.size())) {
        cmbCategory.set_selection(0);
    } else {
        // The captions may be new; the skin list stays as it is.
        cmbCategory.get_frame().set_text(cmbCategory.items[size_t(selected)]);
    }
}

void TabElementSettingsSkin::on_selection_changed(skinner::Control* sender) {
    if (sender == &cmbCategory) {
        int32_t i = cmbCategory.get_selected_index();
        if (i < 0 || i >= int32_t(categories.size())) return;
        const SkinFinder::SkinDesc& category = categories[size_t(i)];
        // The finder is built from the category's own kind and screen size.
        SkinFinder finder(search_root, category.kind, category.width, category.height, skins_key);
        // The index must be taken before the move below, which leaves finder.skins unusable.
        int32_t index = finder.index_of(category.path);
        cmbNames.items = std::move(finder.skins);
        // -1 here when the search found no skin of the category.
        cmbNames.set_selection(index);
        // Also when the index did not change: the list behind it did.
        cmbNames.on_selection_changed(&cmbNames);
        if (cmbNames.get_list()) cmbNames.get_list()->invalidate();
        invalidate();
    } else if (sender == &cmbNames) {
        show_selected_skin();
    }
}

void TabElementSettingsSkin::show_selected_skin() {
    int32_t j = cmbNames.get_selected_index();
    if (j < 0 || j >= int32_t(cmbNames.items.size())) {
        btnDelete.set_enabled(false);
        return;
    }
    const SkinFinder::SkinDesc& skin = cmbNames.items[size_t(j)];
    // Only skins whose registry key holds InstallDir can be deleted.
    btnDelete.set_enabled(!is_not_installed(skin));
    // The preview is a picture named after the skin's file title plus "_preview", taken from the
    // skin file itself.
    skinner::Picture preview(skin.path, os::get_file_title(skin.path) + u"_preview", true);
    skinner::PictureImpl* impl = preview.get_impl();
    // An empty picture replaces the old preview when this one did not load.
    frmPreview.set_picture(impl && impl->is_loaded() ? preview : skinner::Picture());
    frmPreview.invalidate();
    int32_t i = cmbCategory.get_selected_index();
    // The chosen skin becomes the category's path, which is what the page keeps as the selection.
    if (i >= 0 && i < int32_t(categories.size())) categories[size_t(i)].path = skin.path;
}

void TabElementSettingsSkin::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (sender != &btnDelete) return;
    int32_t j = cmbNames.get_selected_index();
    if (j < 0 || j >= int32_t(cmbNames.items.size())) return;
    SkinFinder::SkinDesc skin = cmbNames.items[size_t(j)];
    // A file that cannot be removed leaves the list and the registry unchanged. The two key
    // deletions below run only after the removal succeeds, and their results are ignored.
    if (!os::FileInfo(skin.path).remove()) return;
    (void)os::delete_registry_key(skin_registry_key(skin));
    (void)os::delete_registry_key(skins_key + u"\\" + skin.name);
    cmbNames.items.erase(cmbNames.items.begin() + j);
    // On an empty list the selection is left alone; the call below then finds no valid entry and
    // disables Delete.
    if (!cmbNames.items.empty()) cmbNames.set_selection(0);
    // Also when the index did not change: another skin stands there now.
    cmbNames.on_selection_changed(&cmbNames);
    if (cmbNames.get_list()) cmbNames.get_list()->invalidate();
}

std::u16string TabElementSettingsSkin::skin_registry_key(const SkinFinder::SkinDesc& skin) const {
    // For example, prefix "P\" and skin name "Blue" give "P\Blue Skin".
    return app_key_prefix + skin.name + u" Skin";
}

bool TabElementSettingsSkin::is_not_installed(const SkinFinder::SkinDesc& skin) const {
    std::u16string dir;
    // A skin counts as not installed when the InstallDir value cannot be read from its key.
    return !os::read_registry_string(skin_registry_key(skin), u"InstallDir", dir);
}
