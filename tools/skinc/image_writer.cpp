/*
 * Lays a checked Skin out as one flat little-endian byte image in `out_`. `run` zeroes the fixed
 * header, then writes the forms and then the kinds, each as a balanced binary tree over
 * name-sorted pointers. Every node is appended by `allocate` at a 4-byte-aligned end of `out_`.
 * Each object node is followed by its six property trees, and a form node is also followed by its
 * control tree and any extra-text nodes. A base can name a kind that is written later, so `object`
 * queues each (offset, base name) pair in `bases_`, and `run` patches those fields once every
 * kind's offset is known.
 */
#include "tools/skinc/image_writer.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "base/byte_order.h"

namespace skinc {

using skinner::PropertyType;
using namespace skinner::skin_layout;

namespace {

class Writer {
  public:
    std::vector<uint8_t> run(const Skin& skin) {
        // The header starts zeroed, so unused resolution slots and any root left as an empty tree
        // (returned as 0) read as 0.
        out_.assign(kHeaderSize, 0);
        put_name(kHeaderKind, skin.kind, kNameUnits);
        for (size_t i = 0; i < skin.resolutions.size(); ++i) {
            // Each resolution takes 8 bytes, x then y; this relies on check_skin having capped the
            // count at kResolutionCount.
            put_i32(kHeaderResolutions + 8 * int64_t(i), skin.resolutions[i].x);
            put_i32(kHeaderResolutions + 8 * int64_t(i) + 4, skin.resolutions[i].y);
        }
        put_i32(kHeaderFormsRoot, tree(sorted(skin.forms), [&](const FormNode* f) { return form(*f); }));
        std::map<std::u16string, int32_t> kinds;
        put_i32(kHeaderKindsRoot, tree(sorted(skin.kinds), [&](const ObjectNode* k) {
                    int32_t at = object(*k, kObjectSize);
                    kinds[k->name] = at;
                    return at;
                }));
        // Fills each queued base field from the kind offsets gathered above; `at` throws if a base
        // names no kind, which check_skin has ruled out.
        for (const auto& [at, base] : bases_)
            put_i32(int64_t(at) + kObjectBase, kinds.at(base));
        return std::move(out_);
    }

  private:
    template <class T>
    static std::vector<const T*> sorted(const std::vector<T>& items) {
        std::vector<const T*> v;
        for (const T& item : items)
            v.push_back(&item);
        std::sort(v.begin(), v.end(),
                  [](const T* a, const T* b) { return skinner::compare_names(a->name, b->name) < 0; });
        return v;
    }

    // Writes the middle item, then the left and right halves as its subtrees.
    template <class T, class F>
    int32_t tree(const std::vector<const T*>& items, const F& write_node, size_t lo = 0,
                 size_t hi = SIZE_MAX) {
        // SIZE_MAX stands for the whole vector, so callers pass only `items` and the writer.
        if (hi == SIZE_MAX) hi = items.size();
        if (lo >= hi) return 0;
        // Pre-order from the middle: for five items the root is index 2, the range [0,2) gives 1
        // with left child 0, and [3,5) gives 4 with left child 3, so the nodes are laid out as
        // 2,1,0,4,3.
        size_t mid = lo + (hi - lo) / 2;
        int32_t at = write_node(items[mid]);
        int32_t left = tree(items, write_node, lo, mid);
        int32_t right = tree(items, write_node, mid + 1, hi);
        // Child links are stored after both subtrees are written; `at` is an offset, not a
        // pointer, so it stays right even though `out_` may have reallocated meanwhile.
        put_i32(int64_t(at) + kNodeLeft, left);
        put_i32(int64_t(at) + kNodeRight, right);
        return at;
    }

    int32_t form(const FormNode& f) {
        // The form node reserves room for every declaration record after the object fields, before
        // any child tree is appended.
        int32_t at = object(f, kFormDecls + int32_t(f.decls.size()) * kDeclSize);
        put_i32(int64_t(at) + kFormDeclCount, int32_t(f.decls.size()));
        put_i32(int64_t(at) + kFormControlsRoot,
                tree(sorted(f.controls), [&](const ObjectNode* c) { return object(*c, kObjectSize); }));
        for (size_t i = 0; i < f.decls.size(); ++i) {
            int64_t decl = int64_t(at) + kFormDecls + int64_t(i) * kDeclSize;
            put_name(decl + kDeclName, f.decls[i].name, kDeclNameUnits);
            put_name(decl + kDeclType, f.decls[i].type, kNameUnits);
            if (!f.decls[i].extra.empty()) {
                // The extra text is carried as the name of a node of its own.
                int32_t extra = allocate(kNodeSize);
                put_name(extra, f.decls[i].extra, kNameUnits);
                // With an empty extra, the declaration's extra field keeps the 0 it was allocated
                // with.
                put_i32(decl + kDeclExtra, extra);
            }
        }
        return at;
    }

    // An object node of `size` bytes, then its six property trees.
    int32_t object(const ObjectNode& node, int32_t size) {
        int32_t at = allocate(size);
        put_name(at, node.name, kNameUnits);
        // The base is queued by name and resolved in run, since its kind may not have been written
        // yet.
        if (!node.base.empty()) bases_.emplace_back(at, node.base);
        for (int t = 0; t < skinner::kPropertyTypeCount; ++t) {
            PropertyType type = PropertyType(t);
            // The root of type t goes in the t-th 4-byte slot from kObjectRoots; the lambda
            // captures `type` so value lays out every node of this tree the same way.
            put_i32(
                int64_t(at) + kObjectRoots + 4 * t,
                tree(sorted(node.properties[size_t(t)]), [&](const Property* p) { return value(*p, type); }));
        }
        return at;
    }

    int32_t value(const Property& p, PropertyType type) {
        int32_t at = 0;
        switch (type) {
            case PropertyType::INT:
            case PropertyType::POINT:
            case PropertyType::COLOUR: {
                // A fixed-size value node holds (size - kNodeSize) / 4 int32 numbers, copied in
                // order from p.values starting at kValue.
                int32_t size = skinner::fixed_value_size(type);
                at = allocate(size);
                for (int i = 0; i < (size - kNodeSize) / 4; ++i)
                    put_i32(int64_t(at) + kValue + 4 * i, p.values[i]);
                break;
            }
            default:
                // A text node holds its length in code units at kValue and the UTF-16 units from
                // kStringUnits on; "abc" needs kStringUnits + 6 bytes, which allocate rounds up to
                // a multiple of 4.
                at = allocate(kStringUnits + 2 * int32_t(p.text.size()));
                put_i32(int64_t(at) + kValue, int32_t(p.text.size()));
                for (size_t i = 0; i < p.text.size(); ++i)
                    put_u16(int64_t(at) + kStringUnits + 2 * int64_t(i), p.text[i]);
        }
        // The name is written after the switch because only then is `at` known for both layouts.
        put_name(at, p.name, kNameUnits);
        return at;
    }

    // Nodes start on 4-byte boundaries.
    int32_t allocate(int32_t size) {
        // Rounds up to a multiple of 4 with zero bytes: size 10 grows out_ by 12, so the padding
        // reads as 0.
        int32_t at = int32_t(out_.size());
        out_.resize(out_.size() + ((size_t(size) + 3) & ~size_t(3)), 0);
        return at;
    }

    // Stores the value little-endian at byte position `at`, which must lie inside out_.
    void put_i32(int64_t at, int32_t v) { liba::store_le32(out_.data() + at, uint32_t(v)); }
    void put_u16(int64_t at, char16_t c) { liba::store_le16(out_.data() + at, c); }
    // A name padded with NULs to its field (checked to fit, NUL included).
    void put_name(int64_t at, const std::u16string& name, int32_t units) {
        // Always writes all `units` slots, so the tail of the field past the name is zero.
        for (int32_t i = 0; i < units; ++i)
            put_u16(at + 2 * i, size_t(i) < name.size() ? name[size_t(i)] : 0);
    }

    // The image under construction; every node offset indexes into it.
    std::vector<uint8_t> out_;
    // Pairs of node offset and base kind name, waiting for the kind tree's offsets.
    std::vector<std::pair<int32_t, std::u16string>> bases_;
};

}  // namespace

// A fresh Writer per call, so nothing carries over from one image to the next.
std::vector<uint8_t> write_image(const Skin& skin) {
    return Writer().run(skin);
}

}  // namespace skinc
