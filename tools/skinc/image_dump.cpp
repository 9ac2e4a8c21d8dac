/*
 * Turns a compiled skin image back into a Skin tree and prints that tree as XML source. read_image
 * runs an ImageReader, which checks the header, keeps the used resolutions and collects every
 * kind's name by its node offset. It then converts the kinds and the forms (with their controls
 * and declarations) into nodes. The names are collected first because an object's base is stored
 * as an offset and is resolved against that map. format_source writes the tree out, escaping
 * attribute values so text comes back as it was.
 */
#include "tools/skinc/image_dump.h"

#include <map>
#include <vector>

#include "base/utf.h"

namespace skinc {

using skinner::PropertyType;
using skinner::SkinImage;
using namespace skinner::skin_layout;

namespace {

// In-order walk of a tree (validated: acyclic), without recursion.
template <class F>
void walk(const SkinImage& image, int32_t root, F visit) {
    std::vector<int32_t> stack;
    int32_t at = root;
    // Offset 0 means no node, so the loop runs while there is a current node or an ancestor still
    // waiting.
    while (at != 0 || !stack.empty()) {
        while (at != 0) {
            stack.push_back(at);
            at = image.i32(int64_t(at) + kNodeLeft);
        }
        at = stack.back();
        stack.pop_back();
        visit(at);
        // Example: root R with left child L pushes R and L, visits L, finds L's right is 0, then
        // pops and visits R, and goes on into R's right subtree.
        at = image.i32(int64_t(at) + kNodeRight);
    }
}

// Holds the image view, the caller's error string (set on the first failure) and the kind
// offset-to-name map that base lookups need.
class ImageReader {
  public:
    ImageReader(const std::vector<uint8_t>& bytes, std::string& error)
        : image_(bytes.data(), bytes.size()), error_(error) {}

    bool run(Skin& skin) {
        skinner::SkinHeader header;
        if (!skinner::SkinHeader::read(image_.data(), image_.size(), header)) {
            error_ = "no skin header";
            return false;
        }
        skin.kind = header.kind;
        size_t used = 0;
        // used ends just after the last non-zero resolution, so zero entries before it are kept:
        // {A, 0, B, 0, ...} gives used = 3.
        for (size_t i = 0; i < size_t(kResolutionCount); ++i) {
            if (header.resolutions[i] != skinner::Point{0, 0}) used = i + 1;
        }
        skin.resolutions.assign(header.resolutions, header.resolutions + used);
        // This pass must finish before any object is converted, so that a base that comes later in
        // the tree order is already known.
        walk(image_, header.kinds_root, [&](int32_t at) { kind_names_[at] = image_.name_at(at); });
        bool ok = true;
        walk(image_, header.kinds_root, [&](int32_t at) {
            skin.kinds.emplace_back();
            // Once ok is false, object is not called again, and later nodes stay empty; error_
            // keeps the first failure's message.
            ok = ok && object(at, skin.kinds.back());
        });
        walk(image_, header.forms_root, [&](int32_t at) {
            skin.forms.emplace_back();
            FormNode& f = skin.forms.back();
            ok = ok && object(at, f);
            walk(image_, image_.i32(int64_t(at) + kFormControlsRoot), [&](int32_t c) {
                f.controls.emplace_back();
                ok = ok && object(c, f.controls.back());
            });
            // Declarations are a fixed-size array after the form node, kDeclSize bytes each. The
            // name is stored inline, the type through a name offset, and extra is an offset where
            // 0 means none.
            int32_t count = image_.i32(int64_t(at) + kFormDeclCount);
            for (int32_t i = 0; i < count; ++i) {
                int64_t decl = int64_t(at) + kFormDecls + int64_t(i) * kDeclSize;
                int32_t extra = image_.i32(decl + kDeclExtra);
                f.decls.push_back({image_.name_at(decl + kDeclName, kDeclNameUnits),
                                   image_.name_at(decl + kDeclType),
                                   extra ? image_.name_at(extra) : std::u16string(), 0});
            }
        });
        return ok;
    }

  private:
    bool object(int32_t at, ObjectNode& out) {
        out.name = image_.name_at(at);
        // A base of 0 means the object has none. A non-zero base must be the offset of some kind
        // node, and this is the only way object fails.
        int32_t base = image_.base_of(at);
        if (base != 0) {
            auto found = kind_names_.find(base);
            if (found == kind_names_.end()) {
                error_ = "the base of \"" + liba::to_utf8(out.name) + "\" is no kind of the kind tree";
                return false;
            }
            out.base = found->second;
        }
        for (int t = 0; t < skinner::kPropertyTypeCount; ++t) {
            walk(image_, image_.root_of(at, PropertyType(t)), [&](int32_t v) {
                Property p;
                p.name = image_.name_at(v);
                switch (PropertyType(t)) {
                    case PropertyType::INT:
                    case PropertyType::POINT:
                    case PropertyType::COLOUR:
                        // Fixed-size types hold (fixed_value_size − kNodeSize) / 4 32-bit words
                        // starting at kValue; the formatter reads one, two or three of them.
                        for (int i = 0; i < (skinner::fixed_value_size(PropertyType(t)) - kNodeSize) / 4;
                             ++i) {
                            p.values[i] = image_.i32(int64_t(v) + kValue + 4 * i);
                        }
                        break;
                    default: {
                        // Other types store a unit count at kValue, followed by that many 2-byte
                        // units from kStringUnits.
                        int32_t length = image_.i32(int64_t(v) + kValue);
                        for (int32_t i = 0; i < length; ++i)
                            p.text += image_.unit(int64_t(v) + kStringUnits + 2 * int64_t(i));
                    }
                }
                // Properties are grouped by type number and kept in walk order.
                out.properties[size_t(t)].push_back(std::move(p));
            });
        }
        return true;
    }

    SkinImage image_;
    std::string& error_;
    std::map<int32_t, std::u16string> kind_names_;
};

// An attribute value: markup characters and every control character as
// references, so that tabs and line ends come back as they were.
std::string attribute(std::u16string_view text) {
    std::string utf8 = liba::to_utf8(text);
    std::string out;
    for (unsigned char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Bytes of 0x80 and above (multi-byte UTF-8) pass through unchanged. Control bytes
                // become decimal references, so a tab is written as "&#9;".
                if (c < 0x20) {
                    out += "&#" + std::to_string(int(c)) + ";";
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

// Writes the node's start tag and properties; true when the element was left open
// (the caller closes it).
bool format_object(std::string& out, const ObjectNode& node, const char* element, const std::string& indent,
                   bool has_more) {
    out += indent + "<" + element + " name=\"" + attribute(node.name) + "\"";
    if (!node.base.empty()) out += " base=\"" + attribute(node.base) + "\"";
    // The element closes itself only when it has no properties and the caller has nothing more to
    // nest inside it.
    bool empty = !has_more;
    for (const auto& list : node.properties)
        empty = empty && list.empty();
    if (empty) {
        out += "/>\n";
        return false;
    }
    out += ">\n";
    for (int t = 0; t < skinner::kPropertyTypeCount; ++t) {
        for (const Property& p : node.properties[size_t(t)]) {
            std::string value;
            switch (PropertyType(t)) {
                case PropertyType::INT:
                    value = std::to_string(p.values[0]);
                    break;
                case PropertyType::POINT:
                    value = std::to_string(p.values[0]) + " " + std::to_string(p.values[1]);
                    break;
                case PropertyType::COLOUR:
                    value = std::to_string(p.values[0]) + " " + std::to_string(p.values[1]) + " " +
                            std::to_string(p.values[2]);
                    break;
                default:
                    // Only text values need escaping; numbers are printed space-separated.
                    value = attribute(p.text);
            }
            out += indent + "  <" + kPropertyElements[t] + " name=\"" + attribute(p.name) + "\" value=\"" +
                   value + "\"/>\n";
        }
    }
    return true;
}

}  // namespace

// Appends to the skin's kinds and forms without clearing them. On false, error holds the reason.
bool read_image(const std::vector<uint8_t>& image, Skin& skin, std::string& error) {
    return ImageReader(image, error).run(skin);
}

std::string format_source(const Skin& skin) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin kind=\"" + attribute(skin.kind) + "\">\n";
    for (const skinner::Point& r : skin.resolutions) {
        out +=
            "  <resolution width=\"" + std::to_string(r.x) + "\" height=\"" + std::to_string(r.y) + "\"/>\n";
    }
    for (const ObjectNode& k : skin.kinds) {
        // Kinds never nest anything, so the closing tag is written only when properties left the
        // element open.
        if (format_object(out, k, "kind", "  ", false)) out += "  </kind>\n";
    }
    for (const FormNode& f : skin.forms) {
        // A form with no properties, controls or declarations was self-closed, so its closing tag
        // is skipped.
        if (!format_object(out, f, "form", "  ", !f.controls.empty() || !f.decls.empty())) continue;
        for (const ObjectNode& c : f.controls) {
            if (format_object(out, c, "control", "    ", false)) out += "    </control>\n";
        }
        for (const ControlDecl& d : f.decls) {
            out += "    <declare name=\"" + attribute(d.name) + "\" type=\"" + attribute(d.type) + "\"";
            // An empty extra is left out, matching the reader, which turns offset 0 into an empty
            // string.
            if (!d.extra.empty()) out += " extra=\"" + attribute(d.extra) + "\"";
            out += "/>\n";
        }
        out += "  </form>\n";
    }
    out += "</skin>\n";
    return out;
}

}  // namespace skinc
