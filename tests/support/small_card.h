// A real small file system for the tests of a full card: a tmpfs of a given size
// mounted on a fresh sub-folder of temp_dir(). The mount lives in a mount
// namespace of this test process's own (made by the first card, in the calling
// thread; the threads it starts later share it, those started before do not: make
// the card before whatever starts the threads that write to it), so it never shows
// outside the process and goes with it however the process ends. Mounting needs root, as the
// test machines run; is_mounted() tells whether it worked and why not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace test {

class SmallCard {
  public:
    SmallCard(const std::string& name, int64_t bytes);
    SmallCard(const SmallCard&) = delete;
    SmallCard& operator=(const SmallCard&) = delete;
    // Unmounts the card; the folder stays, empty.
    ~SmallCard();

    const std::filesystem::path& path() const { return path_; }
    bool is_mounted() const { return mounted_; }
    // Why the card could not be mounted; empty when it was.
    const std::string& failure() const { return failure_; }
    // Fills the card with the file "filler" until no more than `left` bytes are
    // free to write. True when the card then has at most that room.
    bool fill(int64_t left);
    // Mounts the card again read-only (writes fail with EROFS, root's too), or
    // writable. True when it took.
    bool set_read_only(bool read_only);

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string failure_;
};

}  // namespace test
