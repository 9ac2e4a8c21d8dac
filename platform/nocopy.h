// The empty base of every object that must not be copied: threads, files,
// locks, forms and controls.
#pragma once

namespace platform {

class Nocopy {
  public:
    Nocopy(const Nocopy&) = delete;
    Nocopy& operator=(const Nocopy&) = delete;

  protected:
    Nocopy() = default;
    ~Nocopy() = default;
};

}  // namespace platform
