#include "ui/id3_tag_form.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace {

// The ID3v1 genres by id: the tag's own list (0-79) and its common extension
// (80-147). Id 133 gets a neutral label in place of the extension's name for it.
constexpr std::array<const char16_t*, 148> kGenreNames = {
    u"Blues", u"Classic Rock", u"Country", u"Dance", u"Disco", u"Funk", u"Grunge", u"Hip-Hop", u"Jazz",
    u"Metal", u"New Age", u"Oldies", u"Other", u"Pop", u"R&B", u"Rap", u"Reggae", u"Rock", u"Techno",
    u"Industrial", u"Alternative", u"Ska", u"Death Metal", u"Pranks", u"Soundtrack", u"Euro-Techno",
    u"Ambient", u"Trip-Hop", u"Vocal", u"Jazz+Funk", u"Fusion", u"Trance", u"Classical", u"Instrumental",
    u"Acid", u"House", u"Game", u"Sound Clip", u"Gospel", u"Noise", u"Alt. Rock", u"Bass", u"Soul", u"Punk",
    u"Space", u"Meditative", u"Instrumental Pop", u"Instrumental Rock", u"Ethnic", u"Gothic", u"Darkwave",
    u"Techno-Industrial", u"Electronic", u"Pop-Folk", u"Eurodance", u"Dream", u"Southern Rock", u"Comedy",
    u"Cult", u"Gangsta Rap", u"Top 40", u"Christian Rap", u"Pop/Funk", u"Jungle", u"Native American",
    u"Cabaret", u"New Wave", u"Psychedelic", u"Rave", u"Showtunes", u"Trailer", u"Lo-Fi", u"Tribal",
    u"Acid Punk", u"Acid Jazz", u"Polka", u"Retro", u"Musical", u"Rock & Roll", u"Hard Rock",
    // 80: the extension
    u"Folk", u"Folk/Rock", u"National Folk", u"Swing", u"Fast-Fusion", u"Bebob", u"Latin", u"Revival",
    u"Celtic", u"Bluegrass", u"Avantgarde", u"Gothic Rock", u"Progressive Rock", u"Psychedelic Rock",
    u"Symphonic Rock", u"Slow Rock", u"Big Band", u"Chorus", u"Easy Listening", u"Acoustic", u"Humour",
    u"Speech", u"Chanson", u"Opera", u"Chamber Music", u"Sonata", u"Symphony", u"Booty Bass", u"Primus",
    u"Porn Groove", u"Satire", u"Slow Jam", u"Club", u"Tango", u"Samba", u"Folklore", u"Ballad",
    u"Power Ballad", u"Rhythmic Soul", u"Freestyle", u"Duet", u"Punk Rock", u"Drum Solo", u"A Cappella",
    u"Euro-House", u"Dance Hall", u"Goa", u"Drum & Bass", u"Club-House", u"Hardcore", u"Terror", u"Indie",
    u"BritPop", u"Genre 133", u"Polsk Punk", u"Beat", u"Christian Gangsta Rap", u"Heavy Metal",
    u"Black Metal", u"Crossover", u"Contemporary Christian", u"Christian Rock", u"Merengue", u"Salsa",
    u"Thrash Metal", u"Anime", u"JPop", u"Synthpop",
};

std::vector<Id3TagForm::Genre> make_genres() {
    std::vector<Id3TagForm::Genre> genres;
    genres.reserve(kGenreNames.size() + 1);
    for (size_t id = 0; id < kGenreNames.size(); ++id)
        genres.push_back({kGenreNames[id], int(id)});
    genres.push_back({u"<none>", Id3TagForm::kNoGenre});
    // u16string's order is the order of UTF-16 code units: no locale, case counts.
    std::sort(genres.begin(), genres.end(),
              [](const Id3TagForm::Genre& a, const Id3TagForm::Genre& b) { return a.name < b.name; });
    return genres;
}

}  // namespace

// ---- the genre combo --------------------------------------------------------------

Id3TagForm::GenreCombo::GenreCombo(skinner::Container* parent, std::u16string_view name, int32_t mode)
    : ControlComboBoxGenericReadonly(parent, name, mode) {
    items = make_genres();
    set_selection(0);
}

skinner::Control* Id3TagForm::GenreCombo::create_list(CBForm* form, const skinner::Point& position,
                                                     const skinner::Point& size) {
    // The base class creates the drop-down, and `list` may still be null afterwards. Asking for
    // the selected row to be visible makes the list open at the current genre rather than at its
    // top.
    skinner::Control* created = ControlComboBoxGenericReadonly::create_list(form, position, size);
    if (list) list->request_row_visible(selected_index);
    return created;
}

void Id3TagForm::GenreCombo::paint_item(int32_t, int32_t row, skinner::Canvas& canvas,
                                        const skinner::Point& at, const skinner::Point& cell, bool selected,
                                        bool highlighted) {
    // A missing list or a row outside the items draws nothing, not even the item's background
    // picture.
    if (!list || row < 0 || row >= int32_t(items.size())) return;
    const skinner::Look& look = list->get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    look.font.draw_text(canvas, look.colour, items[size_t(row)].name, at, cell, skinner::HAlignment::CENTER,
                        skinner::VAlignment::VCENTER);
}

void Id3TagForm::GenreCombo::on_selection_changed(skinner::Control* sender) {
    // Only a change raised by the combo itself with an out-of-range index is corrected. The
    // reselection raises the notification again with row 0, and that second pass updates the frame
    // and calls the base. Returning here keeps those steps from running twice. A notification from
    // another sender with a bad index leaves the frame unchanged but still reaches the base.
    if (sender == this && (selected_index < 0 || selected_index >= int32_t(items.size()))) {
        set_selection(0);  // raises this again with item 0
        return;
    }
    if (selected_index >= 0 && selected_index < int32_t(items.size()))
        frame.set_text(items[size_t(selected_index)].name);
    ControlComboBoxGenericReadonly::on_selection_changed(sender);
}

// ---- the form ---------------------------------------------------------------------

Id3TagForm::Id3TagForm(skinner::Form* parent, skinner::Properties* properties)
    : Form(parent, properties, u"Id3Tags", nullptr),
      txtTitle(this, u"txtTitle"),
      txtArtist(this, u"txtArtist"),
      txtAlbum(this, u"txtAlbum"),
      cbGenre(this, u"cbGenre"),
      txtYear(this, u"txtYear"),
      txtTrack(this, u"txtTrack"),
      txtComment(this, u"txtComment"),
      btnOk(this, u"btnOk") {}

Id3TagForm::~Id3TagForm() = default;

// Examples: " 12x" gives 12 (blank skipped, stops at 'x'); "+7" gives 7; "-0" gives 0; "-5" gives
// 0; "300" gives 0; "abc" and "" give 0.
int Id3TagForm::parse_track(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && liba::is_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Digits saturate just above the byte's range, so a long text cannot wrap
    // back into it.
    int value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        digits = true;
        // Capping at 256 keeps the value at most 256*10+9 before each min, so no int overflow
        // happens however many digits follow. Since 256 is above 255, a long number is still
        // refused.
        value = std::min(value * 10 + (text[i] - u'0'), 256);
    }
    // A negative sign is accepted only for zero; any other negative number and any number over 255
    // become 0, as does a text with no digits.
    if (!digits || value > 255 || (negative && value != 0)) return 0;
    return value;
}

bool Id3TagForm::edit(audio::ID3Tag& tag) {
    txtTitle.set_text(tag.title);
    txtArtist.set_text(tag.artist);
    txtAlbum.set_text(tag.album);
    txtYear.set_text(tag.year);
    std::u16string track;
    // The track byte is shown as decimal text; the temporary starts empty, so only the number is
    // appended.
    txtTrack.set_text(liba::wstring_append_int(track, tag.track));
    txtComment.set_text(tag.comment);
    // A file without a tag has no genre, though its empty record says 0 ("Blues").
    const int genre = tag.present ? tag.genre : kNoGenre;
    cbGenre.set_selection(0);
    for (size_t i = 0; i < cbGenre.items.size(); ++i)
        if (cbGenre.items[i].id == genre) cbGenre.set_selection(int32_t(i));

    // Blocks until the form closes, by the button or any other way.
    run();

    tag.title = txtTitle.get_text();
    tag.artist = txtArtist.get_text();
    tag.album = txtAlbum.get_text();
    tag.year = txtYear.get_text();
    // Free text in the track edit is reduced to a byte by parse_track; anything it refuses is
    // stored as 0.
    tag.track = parse_track(txtTrack.get_text());
    tag.comment = txtComment.get_text();
    const int32_t selected = cbGenre.get_selected_index();
    tag.genre = selected >= 0 && selected < int32_t(cbGenre.items.size()) ? cbGenre.items[size_t(selected)].id
                                                                           : kNoGenre;
    return ok;
}

void Id3TagForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    // Clicks from any other control leave ok false and the form open.
    if (sender != &btnOk) return;
    ok = true;
    close();
}
