// The skin page of a tab control: one skin choice per skin category, a preview of
// the chosen skin and the deletion of an installed skin. The page knows no
// categories of its own: the settings dialog fills `categories` (caption, chosen
// path, kind, screen size) before the page's skin is loaded and reads the chosen
// paths back from it. Interface thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/skin_finder.h"
#include "skinner/controls/button.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/tab.h"
#include "skinner/picture.h"

class TabElementSettingsSkin : public skinner::ControlTabElement {
  public:
    // The chosen skin's preview, scaled into the control keeping its aspect ratio,
    // anchored at the top-left corner.
    class ControlPreview : public skinner::Control {
      public:
        using skinner::Control::Control;

        void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
                   const skinner::Point& dirty_size) override;
        // The control's own properties, then its "Normal" picture (kept when absent).
        void reload_skin() override;

        void set_picture(const skinner::Picture& p) { picture = p; }
        const skinner::Picture& get_picture_shown() const { return picture; }

      private:
        skinner::Picture picture;
    };

    // The skins of the selected category; the frame shows the selected skin's name.
    class ControlComboBoxSkins : public skinner::ControlComboBoxGenericReadonly<std::vector<SkinFinder::SkinDesc>> {
      public:
        using ControlComboBoxGenericReadonly::ControlComboBoxGenericReadonly;

        void on_selection_changed(skinner::Control* sender) override;
        void paint_item(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                        const skinner::Point& size, bool selected, bool highlighted) override;
    };

    TabElementSettingsSkin(skinner::ControlTabBase* tab, std::u16string_view page_name, int32_t mode,
                           std::u16string_view search_root, std::u16string_view skins_key,
                           std::u16string_view app_key_prefix);

    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    void on_selection_changed(skinner::Control* sender) override;
    // The page, then the category captions (the list is rebuilt, the selected
    // category kept, else the first one selected).
    void reload_skin() override;

    // The installed skin's application key: the prefix, the name and " Skin".
    std::u16string skin_registry_key(const SkinFinder::SkinDesc& skin) const;
    // True when the skin's application key holds no readable "InstallDir".
    bool is_not_installed(const SkinFinder::SkinDesc& skin) const;

    std::vector<SkinFinder::SkinDesc> categories;
    ControlComboBoxSkins cmbNames;
    skinner::ControlComboBoxStringReadonly cmbCategory;
    ControlPreview frmPreview;
    skinner::ControlButton btnDelete;

  private:
    void show_selected_skin();

    std::u16string search_root;
    std::u16string skins_key;
    std::u16string app_key_prefix;
};
