// ASX playlists (version 3.0 element names): an "ASX" element holding one
// "ENTRY" per track with a "REF" to the file, an optional "TITLE" and a
// "PARAM" that carries one more tag. Durations and the header are not kept.
// Element and attribute names are matched exactly, case included.
#pragma once

#include "app/playlist.h"

namespace playlist {

class ListASX : public List {
  public:
    // Reads the file (macros expanded). A file that is not XML or has no "ASX"
    // element leaves the list not loaded; an entry without a "REF" with "HREF"
    // is skipped.
    explicit ListASX(std::u16string_view path);

    bool is_loaded() const override { return loaded_; }
    // Each track as an ENTRY with its REF, a TITLE for the tag "title" and a
    // PARAM for the tag "artist". False when the document could not be made
    // or written (a file already there stays as it was).
    [[nodiscard]] bool save(std::u16string_view path) override;

  private:
    bool read(std::u16string_view path);
};

}  // namespace playlist
