// The framework's ordered collection of values (the children of a menu entry, for
// one). Positional access checks its position: outside 0 .. count - 1 it ends the
// program, since a caller reading past the end has lost track of the collection.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/fatal_error.h"

namespace skinner {

template <class T>
class VBCollection {
  public:
    void add(T value) { items_.push_back(std::move(value)); }
    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    bool is_empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    // Removes the value at the position; nothing for a position outside the collection.
    void remove(int32_t pos) {
        if (pos >= 0 && pos < count()) items_.erase(items_.begin() + pos);
    }

    // The value at 0 <= pos < count(); any other position ends the program with
    // "pos is invalid".
    T& operator[](int32_t pos) { return items_[checked(pos)]; }
    const T& operator[](int32_t pos) const { return items_[checked(pos)]; }

  private:
    size_t checked(int32_t pos) const {
        if (pos < 0 || pos >= count()) liba::fatal_error(u"VBCollection::operator[]", u"pos is invalid");
        return static_cast<size_t>(pos);
    }

    std::vector<T> items_;
};

}  // namespace skinner
