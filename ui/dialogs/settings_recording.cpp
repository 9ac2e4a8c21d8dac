/*
 * Implements the recording page: a fixed table of fifteen formats in a read-only combo box, folder
 * controls whose enabled state follows "chkDefaultDir", and a file-name prefix filter. The
 * constructor copies the record into the controls and matches the record's codec fields against
 * the table through select_format. apply writes everything back, taking the selected entry's five
 * fields, or entry kDefaultFormat when no valid entry is selected. on_click only refreshes the
 * enabled states, so the check boxes reach the record only through apply.
 */
#include "ui/dialogs/settings_recording.h"

#include "app/settings.h"
#include "skinner/canvas.h"

using skinner::Point;

// Drops both path separators, C0 controls below 0x20, and DEL with the C1 range 0x7F–0x9F. For
// example "a/b\tc" becomes "abc", and a prefix made only of such characters becomes empty.
std::u16string clean_file_name_prefix(std::u16string_view prefix) {
    std::u16string out;
    for (char16_t c : prefix) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (c != u'/' && c != u'\\' && !control) out.push_back(c);
    }
    return out;
}

// ---- the format list ---------------------------------------------------------------------

SettingsRecording::FormatCombo::FormatCombo(skinner::Container* parent, std::u16string_view name_or_kind,
                                            int32_t mode)
    : ControlComboBoxGenericReadonly(parent, name_or_kind, mode) {
    // Each row is codec, channels, bits, sample rate, bit rate and shown name. select_format
    // matches the record against the first five fields, and the first equal row wins. Row 4 (mp3,
    // 22050 Hz, 32000 bit/s) equals Format's default field values.
    items = {
        {u"GSM", 1, 16, 8000, 13000, u"GSM 8kHz; 16bit, mono"},
        {u"mp3", 1, 16, 8000, 16000, u"mp3 8kHz; 16bit, mono (16 kbps)"},
        {u"mp3", 1, 16, 11025, 16000, u"mp3 11kHz; 16bit, mono (16 kbps)"},
        {u"mp3", 1, 16, 11025, 32000, u"mp3 11kHz; 16bit, mono (32 kbps)"},
        {u"mp3", 1, 16, 22050, 32000, u"mp3 22kHz; 16bit, mono (32 kbps)"},
        {u"mp3", 1, 16, 44100, 64000, u"mp3 44kHz; 16bit, mono (64 kbps)"},
        {u"mp3", 1, 16, 44100, 96000, u"mp3 44kHz; 16bit, mono (96 kbps)"},
        {u"ADPCM", 1, 16, 11025, 44000, u"ADPCM 11kHz; 4bit, mono (44 kbps)"},
        {u"ADPCM", 1, 16, 22050, 88000, u"ADPCM 22kHz; 4bit, mono (88 kbps)"},
        {u"ADPCM", 1, 16, 44100, 176000, u"ADPCM 44kHz; 4bit, mono (176 kbps)"},
        {u"PCM", 1, 8, 11025, 88000, u"wav 11kHz; 8bit, mono (88 kbps)"},
        {u"PCM", 1, 16, 11025, 176000, u"wav 11kHz; 16bit, mono (176 kbps)"},
        {u"PCM", 1, 8, 22050, 176000, u"wav 22kHz; 8bit, mono (176 kbps)"},
        {u"PCM", 1, 16, 22050, 344000, u"wav 22kHz; 16bit, mono (344 kbps)"},
        {u"PCM", 1, 16, 44100, 688000, u"wav 44kHz; 16bit, mono (688 kbps)"},
    };
}

void SettingsRecording::FormatCombo::on_selection_changed(skinner::Control*) {
    // An out-of-range selection, including -1 for none, shows entry 0's name instead of indexing
    // past the table.
    const bool shown = selected_index >= 0 && selected_index < int32_t(items.size());
    frame.set_text(items[shown ? size_t(selected_index) : 0].name);
}

void SettingsRecording::FormatCombo::paint_item(int32_t, int32_t row, skinner::Canvas& canvas, const Point& at,
                                                const Point& cell, bool selected, bool highlighted) {
    // Rows outside the table, or a combo without its drop-down list, paint nothing.
    if (!list || row < 0 || row >= int32_t(items.size())) return;
    const skinner::Look& look = list->get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    const Point& border_min = list->get_border_min();
    const Point& border_max = list->get_border_max();
    // The text box is the cell shrunk by the list's borders on each side, and by the indent on the
    // left only.
    const int32_t indent = list->get_indent();
    // A name too long for a narrow screen ends in "…" rather than mid-letter.
    look.font.draw_text_end_ellipsis(
        canvas, look.colour, items[size_t(row)].name, Point{at.x + border_min.x + indent, at.y + border_min.y},
        Point{cell.x - border_min.x - border_max.x - indent, cell.y - border_min.y - border_max.y},
        skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}

// ---- the page ----------------------------------------------------------------------------

SettingsRecording::SettingsRecording(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                                     const AppSettings& settings)
    : ControlTabElement(tab, name, mode),
      cbFormats(&panel_container, u"cbFormats"),
      chkDefaultDir(&panel_container, u"chkDefaultDir"),
      cbDirectory(&panel_container, u"cbDirectory"),
      chkCreateDateFolder(&panel_container, u"chkCreateDateFolder"),
      editPrefix(&panel_container, u"editPrefix"),
      cbTurnOff(&panel_container, u"cbTurnOff"),
      lblCreateDateFolder(&panel_container, u"lblCreateDateFolder") {
    editPrefix.set_text(settings.prefix);
    // The tree drops down from the device root and opens on the folder shown.
    cbDirectory.set_path(u"/");
    cbDirectory.get_path_frame().set_text(settings.record_folder);
    chkDefaultDir.set_checked(settings.use_default_folder);
    chkCreateDateFolder.set_checked(settings.date_folder);
    // If no row matches, for example a record at 48000 Hz, the list falls back to entry 4, and
    // apply will then overwrite the record's format with it.
    select_format(settings.codec, settings.channels, settings.bits, settings.samples, settings.bitrate);
    cbTurnOff.select_seconds(settings.record_turn_off);
    // Runs last, so the folder controls start in step with the loaded check box.
    enable_folder_controls();
}

void SettingsRecording::select_format(std::u16string_view codec, int channels, int bits, int samples,
                                      int bitrate) {
    int32_t chosen = kDefaultFormat;
    // Fields are compared exactly, so a codec of "MP3" matches no row.
    for (size_t i = 0; i < cbFormats.items.size(); ++i) {
        const Format& f = cbFormats.items[i];
        if (f.bits == bits && f.channels == channels && f.codec == codec && f.samples == samples &&
            f.bitrate == bitrate) {
            chosen = int32_t(i);
            break;
        }
    }
    cbFormats.set_selection(chosen);
    // A selection that did not change raises nothing: the frame is filled here too.
    cbFormats.on_selection_changed(&cbFormats);
}

void SettingsRecording::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (sender == &chkDefaultDir || sender == &chkCreateDateFolder) enable_folder_controls();
}

void SettingsRecording::enable_folder_controls() {
    // Checked means a fixed folder is used. The folder picker, the dated sub-folder box and its
    // label are then enabled together, and unchecking disables all three.
    const bool on = chkDefaultDir.is_checked();
    cbDirectory.set_enabled(on);
    chkCreateDateFolder.set_enabled(on);
    lblCreateDateFolder.set_enabled(on);
}

void SettingsRecording::apply(AppSettings& settings) {
    // The prefix is filtered only here, so the edit may still show characters that the record
    // never receives.
    settings.prefix = clean_file_name_prefix(editPrefix.get_text());
    settings.record_folder = cbDirectory.get_path();
    settings.use_default_folder = chkDefaultDir.is_checked();
    settings.date_folder = chkCreateDateFolder.is_checked();
    const int32_t i = cbFormats.get_selected_index();
    // An invalid index falls back to entry kDefaultFormat rather than reading outside the table.
    const Format& f = cbFormats.items[i >= 0 && i < int32_t(cbFormats.items.size()) ? size_t(i) : kDefaultFormat];
    settings.codec = f.codec;
    settings.channels = f.channels;
    settings.bits = f.bits;
    settings.samples = f.samples;
    settings.bitrate = f.bitrate;
    settings.record_turn_off = cbTurnOff.get_selected_seconds();
}
