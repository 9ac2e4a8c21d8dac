// FNV-1a over 64 bits: a quick fingerprint of bytes or text units, for names and
// checks that tell files apart (never for secrets).
#pragma once

#include <cstdint>

namespace liba {

class Fnv1a {
  public:
    template <typename Unit>
    void add(const Unit* units, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) value_ = (value_ ^ uint64_t(units[i])) * 0x100000001b3ULL;
    }
    uint64_t value() const { return value_; }

  private:
    uint64_t value_ = 0xcbf29ce484222325ULL;
};

}  // namespace liba
