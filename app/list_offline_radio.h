// Offline-radio broadcast logs: a "Log" element with one "LogEvent" per track
// holding the file, its length, the fade-up and fade-down points in
// milliseconds, the cross-fade into the next track, the start on the log's
// time line (100-ns units, written only), an entry type and an "AudioInfo"
// block of descriptive texts. The header is neither read nor written.
#pragma once

#include "app/playlist.h"

namespace playlist {

class ListOfflineRadio : public List {
  public:
    // Reads the file (macros expanded): any XML document with a "Log" element,
    // whatever its attributes. Missing elements and texts without a number
    // leave the track's defaults.
    explicit ListOfflineRadio(std::u16string_view path);

    bool is_loaded() const override { return loaded_; }
    // False when the document could not be made or written (a file already
    // there stays as it was).
    [[nodiscard]] bool save(std::u16string_view path) override;

  private:
    bool read(std::u16string_view path);
};

}  // namespace playlist
