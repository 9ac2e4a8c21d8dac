// The settings dialog's recording page ("tabRecording"): the recording format
// from a fixed list of fifteen mono formats, whether recordings go into a fixed
// folder (and a dated sub-folder of it), the prefix of new file names and the
// display's idle time-out while recording. The page reads the record when it is
// built and writes it back in apply. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/controls/check_box.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/control_edit_skinned.h"
#include "skinner/controls/folder_tree.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/tab.h"
#include "ui/control_combo_box_turn_off.h"

struct AppSettings;

class SettingsRecording : public skinner::ControlTabElement {
  public:
    // One recording format: the record's codec fields and the text the list shows.
    struct Format {
        std::u16string codec;  // "GSM", "mp3", "ADPCM" or "PCM", as the record stores it
        int channels = 1;
        int bits = 16;  // of the PCM handed to the encoder (16 for ADPCM and GSM too)
        int samples = 22050;
        int bitrate = 32000;
        std::u16string name;  // a fixed text, not translated
    };

    // The fifteen formats; the frame shows the selected one's name (entry 0's when
    // nothing is selected).
    class FormatCombo : public skinner::ControlComboBoxGenericReadonly<std::vector<Format>> {
      public:
        // Fills the format table.
        FormatCombo(skinner::Container* parent, std::u16string_view name_or_kind,
                    int32_t mode = skinner::MODE_SKIN_KIND);

        // Shows the selected name; the page is not told.
        void on_selection_changed(skinner::Control* sender) override;
        void paint_item(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                        const skinner::Point& size, bool selected, bool highlighted) override;
    };

    // The format table's entry that equals the record's defaults, and the one chosen
    // for a record that matches no entry.
    static constexpr int32_t kDefaultFormat = 4;

    // Fills the controls from the record; the folder controls are enabled only
    // while "chkDefaultDir" is checked.
    SettingsRecording(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                      const AppSettings& settings);

    // Selects the first entry whose bits, channels, codec (case included), rate and
    // bit rate all equal the given ones; entry 4 when none does.
    void select_format(std::u16string_view codec, int channels, int bits, int samples, int bitrate);

    // The two check boxes enable or disable the folder controls.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

    // Writes prefix (without separators or control characters, so it stays part
    // of one file name), folder, the two folder options, the format's five fields
    // and the turn-off time.
    void apply(AppSettings& settings);

    FormatCombo cbFormats;
    skinner::ControlCheckBox chkDefaultDir;
    skinner::ControlComboBoxFolderTree cbDirectory;
    skinner::ControlCheckBox chkCreateDateFolder;
    skinner::ControlEdit editPrefix;
    ControlComboBoxTurnOff cbTurnOff;
    // The date-folder box's label, the skin's frame of that name: it is disabled
    // with the box, so that it greys with it.
    skinner::ControlFrame lblCreateDateFolder;

  private:
    void enable_folder_controls();
};

// The text without "/", "\" and control characters.
std::u16string clean_file_name_prefix(std::u16string_view prefix);
