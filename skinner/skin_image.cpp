#include "skinner/skin_image.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/byte_order.h"

namespace skinner {

using namespace skin_layout;

int32_t fixed_value_size(PropertyType type) {
    switch (type) {
        case PropertyType::INT:
            return kNodeSize + 4;
        case PropertyType::POINT:
            return kNodeSize + 8;
        case PropertyType::COLOUR:
            return kNodeSize + 12;
        default:
            return 0;
    }
}

int compare_names(std::u16string_view a, std::u16string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int32_t SkinImage::i32(int64_t offset) const {
    if (offset < 0 || offset + 4 > int64_t(size_)) return 0;
    return int32_t(liba::load_le32(data_ + offset));
}

char16_t SkinImage::unit(int64_t offset) const {
    if (offset < 0 || offset + 2 > int64_t(size_)) return 0;
    return char16_t(liba::load_le16(data_ + offset));
}

std::u16string SkinImage::name_at(int64_t offset, int32_t units) const {
    std::u16string name;
    for (int32_t i = 0; i < units; ++i) {
        char16_t c = unit(offset + 2 * i);
        if (c == 0) break;
        name += c;
    }
    return name;
}

int SkinImage::compare_name_at(int64_t offset, std::u16string_view wanted) const {
    for (size_t i = 0; i < size_t(kNameUnits); ++i) {
        char16_t c = unit(offset + 2 * int64_t(i));
        if (c == 0) return i == wanted.size() ? 0 : -1;  // the node's name is a prefix
        if (i == wanted.size()) return 1;
        if (c != wanted[i]) return c < wanted[i] ? -1 : 1;
    }
    return wanted.size() == size_t(kNameUnits) ? 0 : (wanted.size() < size_t(kNameUnits) ? 1 : -1);
}

bool SkinImage::is_name_terminated(int64_t offset, int32_t units) const {
    if (offset < 0 || offset + 2 * int64_t(units) > int64_t(size_)) return false;
    for (int32_t i = 0; i < units; ++i) {
        if (unit(offset + 2 * i) == 0) return true;
    }
    return false;
}

int32_t SkinImage::find_node(int32_t start, std::u16string_view name) const {
    int32_t node = start;
    while (node != 0) {
        int c = compare_name_at(node, name);
        if (c == 0) return node;
        // The node's name sorts after the wanted one: the wanted one is on the left.
        node = i32(int64_t(node) + (c > 0 ? kNodeLeft : kNodeRight));
    }
    return 0;
}

bool SkinHeader::read(const uint8_t* bytes, size_t size, SkinHeader& out) {
    if (size < size_t(kHeaderSize)) return false;
    SkinImage image(bytes, kHeaderSize);
    if (!image.is_name_terminated(kHeaderKind, kNameUnits)) return false;
    out.kind = image.name_at(kHeaderKind);
    out.forms_root = image.i32(kHeaderFormsRoot);
    out.kinds_root = image.i32(kHeaderKindsRoot);
    for (int32_t i = 0; i < kResolutionCount; ++i) {
        out.resolutions[i] = {image.i32(kHeaderResolutions + 8 * i),
                              image.i32(kHeaderResolutions + 8 * i + 4)};
    }
    return true;
}

namespace {

// What a node is read as; each role has its own layout after the common part.
enum class Role : uint8_t {
    VALUE_INT,
    VALUE_POINT,
    VALUE_STRING,
    VALUE_PICTURE,
    VALUE_COLOUR,
    VALUE_FONT,
    OBJECT,
    FORM,
    NAME
};

Role value_role(PropertyType type) {
    return Role(int32_t(type));
}

class Validator {
  public:
    Validator(const uint8_t* data, size_t size, std::string& why) : image_(data, size), why_(why) {}

    bool run() {
        SkinHeader header;
        if (!SkinHeader::read(image_.data(), image_.size(), header)) {
            return fail(
                image_.size() < size_t(kHeaderSize) ? "image shorter than its header" : "kind not terminated",
                0);
        }
        if (!tree(header.forms_root, Role::FORM, kHeaderFormsRoot)) return false;
        if (!tree(header.kinds_root, Role::OBJECT, kHeaderKindsRoot)) return false;
        return bases_end() && nodes_apart();
    }

  private:
    enum : uint8_t { OPEN = 1, DONE = 2 };

    bool fail(const char* what, int64_t offset) {
        why_ = std::string(what) + " at byte " + std::to_string(offset);
        return false;
    }

    static uint64_t key(int64_t offset, Role role) { return uint64_t(offset) << 4 | uint64_t(role); }

    bool in_image(int64_t offset, int64_t length) const {
        return offset > 0 && length >= 0 && offset <= int64_t(image_.size()) &&
               length <= int64_t(image_.size()) - offset;
    }

    // A tree of nodes of one role, walked depth first without recursion; a node met
    // again while it is still open closes a cycle. A subtree reached twice is
    // checked once.
    bool tree(int32_t root, Role role, int64_t from) {
        if (root == 0) return true;
        struct Step {
            int32_t node;
            bool leaving;
        };
        std::vector<Step> stack{{root, false}};
        std::vector<int64_t> from_stack{from};
        while (!stack.empty()) {
            Step step = stack.back();
            int64_t referrer = from_stack.back();
            stack.pop_back();
            from_stack.pop_back();
            uint8_t& state = state_[key(step.node, role)];
            if (step.leaving) {
                state = DONE;
                continue;
            }
            if (state == DONE) continue;
            if (state == OPEN) return fail("tree link closes a cycle", referrer);
            if (!node(step.node, role, referrer)) return false;
            state = OPEN;
            stack.push_back({step.node, true});
            from_stack.push_back(referrer);
            for (int32_t link : {kNodeLeft, kNodeRight}) {
                int32_t child = image_.i32(int64_t(step.node) + link);
                if (child == 0) continue;
                stack.push_back({child, false});
                from_stack.push_back(int64_t(step.node) + link);
            }
        }
        return true;
    }

    // The node's own fields; the subtrees it roots are walked after it.
    bool node(int32_t offset, Role role, int64_t referrer) {
        if (!in_image(offset, kNodeSize)) return fail("node outside the image", referrer);
        if (!image_.is_name_terminated(offset, kNameUnits)) return fail("name not terminated", offset);
        switch (role) {
            case Role::VALUE_INT:
            case Role::VALUE_POINT:
            case Role::VALUE_COLOUR: {
                int32_t size = fixed_value_size(PropertyType(int32_t(role)));
                if (!in_image(offset, size)) return fail("value outside the image", offset);
                return occupies(offset, size, role);
            }
            case Role::VALUE_STRING:
            case Role::VALUE_PICTURE:
            case Role::VALUE_FONT: {
                if (!in_image(offset, kStringUnits)) return fail("text length outside the image", offset);
                int32_t length = image_.i32(int64_t(offset) + kValue);
                if (length < 0) return fail("negative text length", int64_t(offset) + kValue);
                if (!in_image(offset, kStringUnits + 2 * int64_t(length))) {
                    return fail("text outside the image", int64_t(offset) + kValue);
                }
                return occupies(offset, kStringUnits + 2 * int64_t(length), role);
            }
            case Role::NAME:
                return occupies(offset, kNodeSize, role);
            case Role::OBJECT:
            case Role::FORM:
                return object(offset, role);
        }
        return true;
    }

    bool object(int32_t offset, Role role) {
        if (!in_image(offset, role == Role::FORM ? kFormDecls : kObjectSize)) {
            return fail("node fields outside the image", offset);
        }
        int32_t base = image_.base_of(offset);
        if (base != 0) {
            objects_with_base_.push_back(offset);
            if (!tree_member_free(base, Role::OBJECT, int64_t(offset) + kObjectBase)) return false;
        }
        for (int32_t t = 0; t < kPropertyTypeCount; ++t) {
            if (!tree(image_.root_of(offset, PropertyType(t)), value_role(PropertyType(t)),
                      int64_t(offset) + kObjectRoots + 4 * t)) {
                return false;
            }
        }
        if (role != Role::FORM) return occupies(offset, kObjectSize, role);
        if (!tree(image_.i32(int64_t(offset) + kFormControlsRoot), Role::OBJECT,
                  int64_t(offset) + kFormControlsRoot)) {
            return false;
        }
        int32_t count = image_.i32(int64_t(offset) + kFormDeclCount);
        if (count < 0 || !in_image(offset, kFormDecls + int64_t(count) * kDeclSize)) {
            return fail("declarations outside the image", int64_t(offset) + kFormDeclCount);
        }
        for (int32_t i = 0; i < count; ++i) {
            int64_t decl = int64_t(offset) + kFormDecls + int64_t(i) * kDeclSize;
            if (!image_.is_name_terminated(decl + kDeclName, kDeclNameUnits)) {
                return fail("declared name not terminated", decl);
            }
            if (!image_.is_name_terminated(decl + kDeclType, kNameUnits)) {
                return fail("declared type not terminated", decl + kDeclType);
            }
            int32_t extra = image_.i32(decl + kDeclExtra);
            if (extra != 0 && !tree_member_free(extra, Role::NAME, decl + kDeclExtra)) return false;
        }
        return occupies(offset, kFormDecls + int64_t(count) * kDeclSize, role);
    }

    // A node referred to from outside any tree (a base, a declaration's extra text):
    // checked later, once, unless a tree walk has it already.
    bool tree_member_free(int32_t offset, Role role, int64_t referrer) {
        auto found = state_.find(key(offset, role));
        if (found != state_.end()) return true;  // checked, or open: a base back into a tree being walked
        pending_.push_back({offset, role, referrer});
        return true;
    }

    // Base chains: every object with a base walked to its end, each node once; a
    // chain that comes back to a node on the current walk never ends.
    bool bases_end() {
        // Nodes reached only by base links or extra texts, and whatever they root,
        // checked like the root of a tree of their own.
        while (!pending_.empty()) {
            Pending p = pending_.back();
            pending_.pop_back();
            if (!tree(p.offset, p.role, p.referrer)) return false;
        }
        std::unordered_map<int32_t, uint8_t> chain;
        std::vector<int32_t> walk;
        for (int32_t start : objects_with_base_) {
            walk.clear();
            int32_t at = start;
            while (at != 0 && chain[at] != DONE) {
                if (chain[at] == OPEN) return fail("base chain closes a cycle", int64_t(at) + kObjectBase);
                chain[at] = OPEN;
                walk.push_back(at);
                at = image_.base_of(at);
            }
            for (int32_t n : walk)
                chain[n] = DONE;
        }
        return true;
    }

    // The bytes a node spans, as its role reads them.
    bool occupies(int32_t offset, int64_t length, Role role) {
        spans_.push_back({offset, int64_t(offset) + length, role});
        return true;
    }

    // No two nodes share a byte, and none lies in the header: a language override
    // writes a string node's length in place, which must change nothing but that
    // string (not a kind's name, a link or another value). One node reached from
    // several places is one span. A declaration's extra text may name any node,
    // as it reads nothing but the name every node starts with.
    bool nodes_apart() {
        std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) {
            if (a.start != b.start) return a.start < b.start;
            return (a.role == Role::NAME) < (b.role == Role::NAME);  // the node itself first
        });
        // The span that reaches furthest so far.
        Span reach{0, kHeaderSize, Role::NAME};
        bool reach_is_header = true;
        for (const Span& s : spans_) {
            if (s.start < reach.end) {
                bool names_that_node = s.role == Role::NAME && !reach_is_header && s.start == reach.start;
                if (!names_that_node) {
                    return fail(reach_is_header ? "node overlaps the header" : "node overlaps another node",
                                s.start);
                }
            }
            if (s.end > reach.end) {
                reach = s;
                reach_is_header = false;
            }
        }
        return true;
    }

    struct Pending {
        int32_t offset;
        Role role;
        int64_t referrer;
    };

    struct Span {
        int64_t start;
        int64_t end;
        Role role;
    };

    SkinImage image_;
    std::string& why_;
    std::unordered_map<uint64_t, uint8_t> state_;
    std::vector<int32_t> objects_with_base_;
    std::vector<Pending> pending_;
    std::vector<Span> spans_;
};

}  // namespace

bool validate_skin_image(const uint8_t* data, size_t size, std::string& why) {
    if (size > size_t(INT32_MAX)) {
        why = "image larger than its 32-bit offsets reach";
        return false;
    }
    return Validator(data, size, why).run();
}

}  // namespace skinner
