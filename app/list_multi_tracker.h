// "multitracker" logs: a "Log" element with version "multitracker" and the
// header (HeaderID, Name, StartTime) as attributes, and one "LogEvent" per
// track whose child elements hold the file, its length, clip and fade points
// in milliseconds, where the track starts on the log's time line, and ten
// descriptive texts. The only format that keeps the list's header.
#pragma once

#include "app/playlist.h"

namespace playlist {

class ListMultiTracker : public List {
  public:
    // Reads the file (macros expanded). Not loaded unless it is XML with a "Log"
    // element whose version is exactly "multitracker"; missing elements and
    // texts without a number leave the track's defaults.
    explicit ListMultiTracker(std::u16string_view path);

    bool is_loaded() const override { return loaded_; }
    // All nineteen elements of every track. False when the document could not
    // be made or written (a file already there stays as it was).
    [[nodiscard]] bool save(std::u16string_view path) override;

  private:
    bool read(std::u16string_view path);
};

}  // namespace playlist
