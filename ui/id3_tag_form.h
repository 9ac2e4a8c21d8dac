// The ID3v1 tag of one MP3 file, edited: title, artist, album, genre, year, track
// number and comment. The explorer's "Id3Tags" command reads the tag into a
// record, hands it to edit and writes it back only when edit returns true; the form
// itself only moves values between the record and its controls. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/codecs/id3v1_tag.h"
#include "skinner/controls/button.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/control_edit_skinned.h"
#include "skinner/form.h"

class Id3TagForm : public skinner::Form {
  public:
    // One item of the genre list.
    struct Genre {
        std::u16string name;
        int id = 0;
    };

    // The genres 0-147 and "<none>" (255), sorted by name in UTF-16 code-unit order,
    // so "<none>" comes first; item 0 is selected from the start, and the frame
    // always shows the selected item's name.
    class GenreCombo : public skinner::ControlComboBoxGenericReadonly<std::vector<Genre>> {
      public:
        GenreCombo(skinner::Container* parent, std::u16string_view name, int32_t mode = skinner::MODE_SKIN_KIND);

        // The generic list, scrolled so that the selected genre shows.
        skinner::Control* create_list(CBForm* form, const skinner::Point& position,
                                      const skinner::Point& size) override;
        // The item's look picture with its name centred on it.
        void paint_item(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                        const skinner::Point& size, bool selected, bool highlighted) override;
        // Shows the selected item's name (selecting item 0 when none is), then
        // the generic protocol.
        void on_selection_changed(skinner::Control* sender) override;
    };

    // The genre byte of "no genre".
    static constexpr int kNoGenre = 255;

    // The form "Id3Tags" of the given store (the settings skin in folder view, the
    // main skin in playlist view).
    Id3TagForm(skinner::Form* parent, skinner::Properties* properties);
    ~Id3TagForm() override;

    // Shows the record, runs the form modally and reads the controls back into the
    // record however the form closed. True only when "btnOk" closed it; the caller
    // writes the tag only then. A record without a tag (present false) shows no
    // genre, so confirming it writes 255, not genre 0.
    bool edit(audio::ID3Tag& tag);

    // "btnOk" sets the ok flag and closes the form; other senders are ignored.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

    // The track number of a text: blanks skipped, an optional sign and the digits up
    // to the first other character. 0 when no digit follows (an empty or blank text,
    // a lone sign, a letter first) and for a number outside 0..255, which the tag's
    // one byte cannot hold.
    static int parse_track(std::u16string_view text);

    GenreCombo& get_genre_combo() { return cbGenre; }

  private:
    // Destroyed in reverse order: the button, the comment, track and year edits, the
    // genre combo, then the album, artist and title edits.
    bool ok = false;
    skinner::ControlEdit txtTitle;
    skinner::ControlEdit txtArtist;
    skinner::ControlEdit txtAlbum;
    GenreCombo cbGenre;
    skinner::ControlEdit txtYear;
    skinner::ControlEdit txtTrack;
    skinner::ControlEdit txtComment;
    skinner::ControlButton btnOk;
};
