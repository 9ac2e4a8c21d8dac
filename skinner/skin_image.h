// The compiled skin image: a read-only block of little-endian numbers and UTF-16LE
// names, searched in place. The layout is an external interface shared with the
// skin compiler (tools/skinc), so every field position lives here.
//
// A skin is a file from outside: an image is validated whole once
// (validate_skin_image) before anything searches it; after that every offset,
// length and name inside it is known to be in bounds, no two nodes share a byte,
// trees are acyclic and base chains end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "skinner/point.h"

namespace skinner {

namespace skin_layout {

inline constexpr int32_t kNameUnits = 32;  // node names and the kind: 31 units + NUL
inline constexpr int32_t kMaxNameLength = kNameUnits - 1;
inline constexpr int32_t kResolutionCount = 16;

// SkinHeader, at offset 0.
inline constexpr int32_t kHeaderKind = 0;
inline constexpr int32_t kHeaderFormsRoot = 64;
inline constexpr int32_t kHeaderKindsRoot = 68;
inline constexpr int32_t kHeaderResolutions = 72;
inline constexpr int32_t kHeaderSize = 200;

// SkinNode, the start of every node.
inline constexpr int32_t kNodeName = 0;
inline constexpr int32_t kNodeLeft = 64;
inline constexpr int32_t kNodeRight = 68;
inline constexpr int32_t kNodeSize = 72;

// Value nodes: the value starts at kNodeSize; a string's units follow its length.
inline constexpr int32_t kValue = 72;
inline constexpr int32_t kStringUnits = 76;

// Object nodes (forms, kinds, controls).
inline constexpr int32_t kObjectBase = 72;
inline constexpr int32_t kObjectRoots = 76;  // six int32 roots, in PropertyType order
inline constexpr int32_t kObjectSize = 100;

// Form nodes.
inline constexpr int32_t kFormControlsRoot = 100;
inline constexpr int32_t kFormDeclCount = 104;
inline constexpr int32_t kFormDecls = 108;

// SkinControlDecl.
inline constexpr int32_t kDeclName = 0;
inline constexpr int32_t kDeclNameUnits = 36;
inline constexpr int32_t kDeclExtra = 72;
inline constexpr int32_t kDeclType = 100;
inline constexpr int32_t kDeclSize = 164;

}  // namespace skin_layout

// The typed property trees of an object node, in the order of their roots.
enum class PropertyType : int32_t { INT = 0, POINT, STRING, PICTURE, COLOUR, FONT };
inline constexpr int32_t kPropertyTypeCount = 6;

// Byte size of a fixed-size value node of the type (strings, pictures and fonts
// are variable: 0).
int32_t fixed_value_size(PropertyType type);

// Ordinal comparison of UTF-16 code units; a prefix sorts first. <0, 0, >0.
int compare_names(std::u16string_view a, std::u16string_view b);

// A read-only view of an image block. Every accessor is bounds-checked and reads
// 0 outside the block, so even an image that was never validated cannot be read
// past; validation is what makes the answers meaningful.
class SkinImage {
  public:
    SkinImage() = default;
    SkinImage(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    int32_t i32(int64_t offset) const;
    char16_t unit(int64_t offset) const;
    // The NUL-terminated name at the offset, at most `units` units.
    std::u16string name_at(int64_t offset, int32_t units = skin_layout::kNameUnits) const;
    // compare_names(name_at(offset), wanted) without a copy.
    int compare_name_at(int64_t offset, std::u16string_view wanted) const;
    // True when a NUL lies within the `units` units at the offset, all inside the block.
    bool is_name_terminated(int64_t offset, int32_t units) const;

    // Binary-tree search from a node offset (0: nothing); the node's offset or 0.
    int32_t find_node(int32_t start, std::u16string_view name) const;

    // Object node fields.
    int32_t base_of(int32_t node) const { return i32(int64_t(node) + skin_layout::kObjectBase); }
    int32_t root_of(int32_t node, PropertyType type) const {
        return i32(int64_t(node) + skin_layout::kObjectRoots + 4 * int32_t(type));
    }

  private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// The node named `name` in the tree starting at `start`, or 0 (none).
inline int32_t find_skin_node(const SkinImage& image, int32_t start, std::u16string_view name) {
    return image.find_node(start, name);
}

// The header fields, copied out of 200 bytes.
struct SkinHeader {
    std::u16string kind;
    int32_t forms_root = 0;
    int32_t kinds_root = 0;
    Point resolutions[skin_layout::kResolutionCount];

    // False (out unchanged) when fewer than 200 bytes are given or the kind field
    // holds no NUL within its 32 units.
    static bool read(const uint8_t* bytes, size_t size, SkinHeader& out);
};

// Checks a whole image: header, every node reachable from the two roots (names
// terminated, fields and string units inside the block, lengths not negative,
// declarations inside the block), nodes apart (no byte of one is another's or the
// header's; a declaration's extra text may name any node), trees free of cycles,
// base chains ending.
// False with `why` naming the fault and its byte offset. Any thread.
[[nodiscard]] bool validate_skin_image(const uint8_t* data, size_t size, std::string& why);

}  // namespace skinner
