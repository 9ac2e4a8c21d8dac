// Finding skins: the compiled skins of one kind that fit one screen size, from a
// root (the program's folder and every folder below it), the system folder itself
// and the folders that skin installations register under a registry key; and the
// choice of the main window's skin for the current screen orientation. UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/finder.h"

namespace skinner {
class Properties;
}

class SkinFinder : public os::Finder {
  public:
    // One found skin, or one skin category of the skin page.
    struct SkinDesc {
        std::u16string name;  // a skin's file title; a category's caption
        std::u16string path;  // the skin file; for a category, the skin chosen for it
        std::u16string kind;
        int width = 0;  // a category's screen size; 0 for a found skin
        int height = 0;

        SkinDesc(std::u16string_view skin_path, std::u16string_view skin_kind);
        SkinDesc(std::u16string_view caption, std::u16string_view skin_path, std::u16string_view skin_kind,
                 int screen_width, int screen_height);
    };

    // Runs the whole search; 0 x 0 accepts every size. A root naming a file is
    // tested as one skin. The result is `skins`, in the order found; a file reached
    // on two ways is listed twice.
    SkinFinder(std::u16string_view root, std::u16string_view skin_kind, int screen_width, int screen_height,
               std::u16string_view registry_key);

    bool on_file(const std::u16string& path) override;
    bool on_folder(const std::u16string& path) override;

    // -1 when nothing was found; else the first skin with the same path (macros
    // expanded), or 0 when none has it.
    int index_of(std::u16string_view path) const;

    std::u16string kind;
    int width = 0;
    int height = 0;
    std::vector<SkinDesc> skins;
};

// Chooses the skin for the screen's orientation (landscape when wider than high)
// from the stored path, else the first skin found that fits the screen, else the
// first of any size, and loads it into the store unless the store already has it.
// False, and the store untouched, when no skin of the kind was found at all.
bool select_skin(skinner::Properties& store, std::u16string_view root, std::u16string_view kind,
                 std::u16string_view registry_key, std::u16string_view portrait_path,
                 std::u16string_view landscape_path);
