/*
 * Turns skin source XML into the Skin model and checks it against the image's limits. read_source
 * loads the whole file and parses it with pugixml, keeping attribute whitespace. Reader then walks
 * skin, kind, form, control, declare and property elements, rejecting unknown ones and recording
 * source lines. check_skin checks name lengths, unique names, bases naming existing kinds without
 * cycles, declarations naming controls, and font text. main calls collect_pictures after a
 * successful read_source to gather the distinct picture names the compiler must load. Each failure
 * leaves one message in `error`, prefixed with its line where known.
 */
#include "tools/skinc/skin_source.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "base/text.h"
#include "base/utf.h"

namespace skinc {

using skinner::PropertyType;
namespace layout = skinner::skin_layout;

// Element names indexed by PropertyType value: Reader matches tags against them, and check
// messages use them to name a property's type.
const char* const kPropertyElements[skinner::kPropertyTypeCount] = {"int",     "point",  "string",
                                                                    "picture", "colour", "font"};

namespace {

// Messages carry the source line; pugixml gives byte offsets.
class Source {
  public:
    explicit Source(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    size_t line_of(ptrdiff_t offset) const {
        if (offset < 0) return 0;
        size_t end = std::min(size_t(offset), text_.size());
        return size_t(1 + std::count(text_.begin(), text_.begin() + ptrdiff_t(end), '\n'));
    }

  private:
    std::string text_;
};

std::string where(size_t line) {
    return line ? "line " + std::to_string(line) + ": " : std::string();
}

std::string narrow(std::u16string_view text) {
    return liba::to_utf8(text);
}

// Exactly `count` decimal int32 numbers separated by blanks, nothing else.
bool parse_numbers(const char* text, int32_t* out, int count) {
    // Example: " 7  -3 " with count 2 gives 7 and -3; "7x" fails because a number must end at a
    // blank or the end of the text; "1 2 3" with count 2 fails on the leftover 3.
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p) return false;
        char* end = nullptr;
        // errno is cleared so a range error from this call is not confused with an older one.
        errno = 0;
        long long v = std::strtoll(p, &end, 10);
        // strtoll accepts a sign, so negatives pass; the explicit bounds reject values that fit
        // long long but not int32.
        if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
        if (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') return false;
        out[i] = int32_t(v);
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    return *p == 0;
}

// Builds the model from the DOM. Every method returns false right after fail has set error_, and
// callers stop at the first false. source_ and error_ are references, so both must outlive the
// Reader.
class Reader {
  public:
    Reader(const Source& source, std::string& error) : source_(source), error_(error) {}

    bool skin(const pugi::xml_node& root, Skin& out) {
        // Only kind is allowed on the root; a missing kind reads as the empty value, which
        // check_skin accepts.
        if (std::string(root.name()) != "skin") return fail(root, "the root element must be <skin>");
        if (!only_attributes(root, {"kind"})) return false;
        out.kind = liba::from_utf8(root.attribute("kind").value());
        // Non-element children such as comments and text are skipped; elements keep their source
        // order.
        for (pugi::xml_node child : root.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string name = child.name();
            if (name == "resolution") {
                if (!only_attributes(child, {"width", "height"})) return false;
                int32_t w = 0, h = 0;
                // A missing width or height reads as empty and fails parse_numbers.
                if (!parse_numbers(child.attribute("width").value(), &w, 1) ||
                    !parse_numbers(child.attribute("height").value(), &h, 1)) {
                    return fail(child, "a resolution needs a whole-number width and height");
                }
                out.resolutions.push_back({w, h});
            } else if (name == "kind") {
                // The new kind is appended first and filled in place; on failure the whole read is
                // abandoned.
                out.kinds.emplace_back();
                if (!object(child, out.kinds.back(), false)) return false;
            } else if (name == "form") {
                out.forms.emplace_back();
                if (!form(child, out.forms.back())) return false;
            } else {
                return fail(child, "unknown element <" + name + ">");
            }
        }
        return true;
    }

  private:
    bool fail(const pugi::xml_node& node, const std::string& what) {
        error_ = where(source_.line_of(node.offset_debug())) + what;
        return false;
    }

    // Rejects any attribute outside `allowed`, but does not require the allowed ones to be
    // present.
    bool only_attributes(const pugi::xml_node& node, std::initializer_list<const char*> allowed) {
        for (pugi::xml_attribute a : node.attributes()) {
            bool known = false;
            for (const char* name : allowed)
                known = known || std::string(a.name()) == name;
            if (!known)
                return fail(node,
                            std::string("unknown attribute \"") + a.name() + "\" on <" + node.name() + ">");
        }
        return true;
    }

    bool property(const pugi::xml_node& node, ObjectNode& out, int type) {
        if (!only_attributes(node, {"name", "value"})) return false;
        // Both attributes must be present, though either may be empty.
        if (!node.attribute("name") || !node.attribute("value"))
            return fail(node, "a property needs a name and a value");
        Property p;
        p.name = liba::from_utf8(node.attribute("name").value());
        const char* value = node.attribute("value").value();
        // int, point and colour parse 1, 2 and 3 numbers into p.values; every other type keeps the
        // raw text, and check_object tests fonts later.
        switch (PropertyType(type)) {
            case PropertyType::INT:
                if (!parse_numbers(value, p.values, 1)) return fail(node, "an int value is one whole number");
                break;
            case PropertyType::POINT:
                if (!parse_numbers(value, p.values, 2))
                    return fail(node, "a point value is two whole numbers");
                break;
            case PropertyType::COLOUR:
                if (!parse_numbers(value, p.values, 3))
                    return fail(node, "a colour value is three whole numbers");
                break;
            default:
                p.text = liba::from_utf8(value);
        }
        out.properties[size_t(type)].push_back(std::move(p));
        return true;
    }

    // `handled` tells whether child was a property element, so callers can try their own elements
    // next; true with handled false means "not mine", not success.
    bool object_child(const pugi::xml_node& child, ObjectNode& out, bool* handled) {
        *handled = false;
        for (int t = 0; t < skinner::kPropertyTypeCount; ++t) {
            if (std::string(child.name()) == kPropertyElements[t]) {
                *handled = true;
                return property(child, out, t);
            }
        }
        return true;
    }

    bool object(const pugi::xml_node& node, ObjectNode& out, bool is_form) {
        // A form has its attributes checked and its children read in form, so for a form this
        // reads only name, base and line.
        if (!is_form && !only_attributes(node, {"name", "base"})) return false;
        if (!node.attribute("name")) return fail(node, std::string("<") + node.name() + "> needs a name");
        out.name = liba::from_utf8(node.attribute("name").value());
        // A missing base reads as empty, meaning no base.
        out.base = liba::from_utf8(node.attribute("base").value());
        out.line = source_.line_of(node.offset_debug());
        if (is_form) return true;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            bool handled = false;
            if (!object_child(child, out, &handled)) return false;
            if (!handled)
                return fail(child,
                            std::string("unknown element <") + child.name() + "> in <" + node.name() + ">");
        }
        return true;
    }

    bool form(const pugi::xml_node& node, FormNode& out) {
        if (!only_attributes(node, {"name", "base"})) return false;
        if (!object(node, out, true)) return false;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            bool handled = false;
            // Properties are tried first, so a form's property, control and declare children may
            // interleave in any order.
            if (!object_child(child, out, &handled)) return false;
            if (handled) continue;
            std::string name = child.name();
            if (name == "control") {
                out.controls.emplace_back();
                if (!object(child, out.controls.back(), false)) return false;
            } else if (name == "declare") {
                if (!only_attributes(child, {"name", "type", "extra"})) return false;
                if (!child.attribute("name") || !child.attribute("type")) {
                    return fail(child, "a declaration needs a name and a type");
                }
                // A missing extra reads as empty, and the writer then writes no extra node.
                out.decls.push_back({liba::from_utf8(child.attribute("name").value()),
                                     liba::from_utf8(child.attribute("type").value()),
                                     liba::from_utf8(child.attribute("extra").value()),
                                     source_.line_of(child.offset_debug())});
            } else {
                return fail(child, "unknown element <" + name + "> in <form>");
            }
        }
        return true;
    }

    const Source& source_;
    std::string& error_;
};

// Accepts a name of up to max_length UTF-16 units with no NUL inside; names are stored NUL-padded,
// so an inner NUL could not be told apart from padding.
bool check_name(std::u16string_view name, size_t line, const std::string& what, std::string& error,
                size_t max_length = layout::kMaxNameLength, bool may_be_empty = false) {
    if (name.empty() && !may_be_empty) {
        error = where(line) + what + " has an empty name";
        return false;
    }
    if (name.size() > max_length) {
        error = where(line) + what + " \"" + narrow(name) + "\" is longer than " +
                std::to_string(max_length) + " UTF-16 units";
        return false;
    }
    if (name.find(u'\0') != std::u16string_view::npos) {
        error = where(line) + what + " \"" + narrow(name) + "\" holds a NUL";
        return false;
    }
    return true;
}

bool check_object(const ObjectNode& node, const std::string& what, const std::set<std::u16string>& kinds,
                  std::string& error) {
    if (!check_name(node.name, node.line, what, error)) return false;
    // A base must name a kind of this skin; the same set serves kinds, forms and controls.
    if (!node.base.empty() && !kinds.count(node.base)) {
        error = where(node.line) + what + " \"" + narrow(node.name) + "\" is based on \"" +
                narrow(node.base) + "\", which is no kind";
        return false;
    }
    for (int t = 0; t < skinner::kPropertyTypeCount; ++t) {
        // Property names only need to be unique within one type, so an int and a string may share
        // a name.
        std::set<std::u16string> seen;
        for (const Property& p : node.properties[size_t(t)]) {
            std::string pwhat =
                std::string(kPropertyElements[t]) + " property of " + what + " \"" + narrow(node.name) + "\"";
            if (!check_name(p.name, node.line, pwhat, error)) return false;
            if (!seen.insert(p.name).second) {
                error = where(node.line) + "duplicate " + pwhat + ": \"" + narrow(p.name) + "\"";
                return false;
            }
            // Caps the text so the writer's node size, kStringUnits plus two bytes per unit, stays
            // within int32.
            if (p.text.size() > size_t(INT32_MAX / 4)) {
                error = where(node.line) + pwhat + " \"" + narrow(p.name) + "\" is too long";
                return false;
            }
            if (PropertyType(t) == PropertyType::FONT) {
                // Size, bold, italic, underline: without all four the program makes no font.
                const char16_t* q = p.text.data();
                const char16_t* end = q + p.text.size();
                for (int i = 0; i < 4 && q; ++i) {
                    int v = 0;
                    q = liba::read_int(v, q, end);
                }
                if (!q) {
                    error = where(node.line) + pwhat + " \"" + narrow(p.name) +
                            "\" needs size, bold, italic and underline before the face name";
                    return false;
                }
            }
        }
    }
    return true;
}

template <class T>
bool check_unique(const std::vector<T>& nodes, const std::string& what, std::string& error) {
    // The first repeat in source order is reported, at its own line.
    std::set<std::u16string> seen;
    for (const T& n : nodes) {
        if (!seen.insert(n.name).second) {
            error = where(n.line) + "duplicate " + what + " \"" + narrow(n.name) + "\"";
            return false;
        }
    }
    return true;
}

// Reads a picture text as the program does: four points, a mode word, the name.
bool picture_name(std::u16string_view text, std::u16string& name) {
    // Returns false only when one of the four points cannot be read; everything after the mode
    // word, less leading blanks, becomes the name, which may be empty.
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    for (int i = 0; i < 4 && p; ++i) {
        skinner::Point point;
        p = skinner::read_point(point, p, end);
    }
    if (!p) return false;
    std::u16string mode;
    p = liba::read_word(mode, liba::skip_spaces(p, end), end);
    p = liba::skip_spaces(p, end);
    name.assign(p, end);
    return true;
}

}  // namespace

bool read_source(const std::string& path, Skin& skin, std::string& error) {
    // Read in binary so pugixml sees every byte and the line counts match the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    Source source(buffer.str());
    pugi::xml_document doc;
    // Escapes and CDATA only: attribute values keep their tabs and line ends.
    pugi::xml_parse_result parsed =
        doc.load_buffer(source.text().data(), source.text().size(), pugi::parse_escapes | pugi::parse_cdata,
                        pugi::encoding_utf8);
    // pugixml reports a byte offset, which is turned into a line here.
    if (!parsed) {
        error = where(source.line_of(parsed.offset)) + parsed.description();
        return false;
    }
    Reader reader(source, error);
    // check_skin runs only once the whole document has been read into the model.
    if (!reader.skin(doc.document_element(), skin)) return false;
    return check_skin(skin, error);
}

bool check_skin(const Skin& skin, std::string& error) {
    // The skin kind alone may be empty; every other object needs a name.
    if (!check_name(skin.kind, 0, "the skin kind", error, layout::kMaxNameLength, true)) return false;
    // The header has only kResolutionCount resolution slots.
    if (skin.resolutions.size() > size_t(layout::kResolutionCount)) {
        error = "a skin lists at most 16 resolutions";
        return false;
    }
    // All kind names are gathered before any object is checked, so a base may name a kind defined
    // later in the source.
    std::set<std::u16string> kinds;
    for (const ObjectNode& k : skin.kinds)
        kinds.insert(k.name);
    if (!check_unique(skin.kinds, "kind", error) || !check_unique(skin.forms, "form", error)) return false;
    for (const ObjectNode& k : skin.kinds) {
        if (!check_object(k, "kind", kinds, error)) return false;
    }
    for (const FormNode& f : skin.forms) {
        if (!check_object(f, "form", kinds, error)) return false;
        // Control names are unique within each form only; two forms may each have a control of the
        // same name.
        if (!check_unique(f.controls, "control in form \"" + narrow(f.name) + "\"", error)) return false;
        std::set<std::u16string> controls;
        for (const ObjectNode& c : f.controls) {
            if (!check_object(c, "control", kinds, error)) return false;
            controls.insert(c.name);
        }
        for (const ControlDecl& d : f.decls) {
            // A declared name must leave room in its field for at least one NUL, hence
            // kDeclNameUnits - 1; extra may be empty.
            if (!check_name(d.name, d.line, "declared control", error, layout::kDeclNameUnits - 1) ||
                !check_name(d.type, d.line, "declared control type", error) ||
                !check_name(d.extra, d.line, "declared extra text", error, layout::kMaxNameLength, true)) {
                return false;
            }
            // Each declaration must name a control of the same form.
            if (!controls.count(d.name)) {
                error = where(d.line) + "declared control \"" + narrow(d.name) +
                        "\" has no <control> in form \"" + narrow(f.name) + "\"";
                return false;
            }
        }
    }
    // Base chains among kinds must end: walk each, a kind met twice closes a cycle.
    std::map<std::u16string, const ObjectNode*> by_name;
    for (const ObjectNode& k : skin.kinds)
        by_name[k.name] = &k;
    for (const ObjectNode& k : skin.kinds) {
        std::set<std::u16string> seen;
        // Example: if A is based on B and B on A, the walk from A inserts A, then B, then meets A
        // again and fails. Each kind walks its whole chain, so the error names the first kind in
        // source order whose chain loops.
        for (const ObjectNode* at = &k; at && !at->base.empty(); at = by_name[at->base]) {
            if (!seen.insert(at->name).second) {
                error = where(k.line) + "the bases of kind \"" + narrow(k.name) + "\" form a cycle";
                return false;
            }
        }
    }
    return true;
}

bool collect_pictures(const Skin& skin, std::vector<std::u16string>& names, std::string& error) {
    std::set<std::u16string> found;
    // Kinds, forms and each form's controls are scanned in that order; the first bad picture stops
    // the scan.
    auto collect = [&](const ObjectNode& node) {
        for (const Property& p : node.properties[size_t(PropertyType::PICTURE)]) {
            std::u16string name;
            if (!picture_name(p.text, name)) {
                error = where(node.line) + "picture \"" + narrow(p.name) + "\" of \"" + narrow(node.name) +
                        "\" needs four points (eight numbers) before its mode and name";
                return false;
            }
            // A picture with no name needs no file.
            if (name.empty()) continue;
            // Pictures are read from the picture folder: a name stays inside it.
            std::u16string normal = name;
            // Backslashes are treated as '/' only for this test; the stored name keeps them.
            std::replace(normal.begin(), normal.end(), u'\\', u'/');
            // Example: "a/../b", "../x" and "/x" are refused, while "a..b" and "a/b" pass.
            bool escapes = normal.front() == u'/' || normal == u".." || normal.starts_with(u"../") ||
                           normal.ends_with(u"/..") || normal.find(u"/../") != std::u16string::npos;
            if (escapes) {
                error = where(node.line) + "picture name \"" + narrow(name) + "\" leaves the picture folder";
                return false;
            }
            found.insert(name);
        }
        return true;
    };
    for (const ObjectNode& k : skin.kinds) {
        if (!collect(k)) return false;
    }
    for (const FormNode& f : skin.forms) {
        if (!collect(f)) return false;
        for (const ObjectNode& c : f.controls) {
            if (!collect(c)) return false;
        }
    }
    // The set keeps each name once, sorted by UTF-16 units, so a picture shared by several objects
    // is loaded once.
    names.assign(found.begin(), found.end());
    return true;
}

}  // namespace skinc
