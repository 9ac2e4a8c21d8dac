// A skin as the compiler holds it: read from the XML source, checked, and handed
// to the image writer; the dump builds the same model from an image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "skinner/point.h"
#include "skinner/skin_image.h"

namespace skinc {

struct Property {
    std::u16string name;
    int32_t values[3] = {0, 0, 0};  // integer; point x, y; colour r, g, b
    std::u16string text;            // string, picture, font
};

struct ObjectNode {
    std::u16string name;
    std::u16string base;  // kind name; empty for none
    std::array<std::vector<Property>, skinner::kPropertyTypeCount> properties;
    size_t line = 0;  // where the source defines it, for messages
};

struct ControlDecl {
    std::u16string name;
    std::u16string type;
    std::u16string extra;
    size_t line = 0;
};

struct FormNode : ObjectNode {
    std::vector<ObjectNode> controls;
    std::vector<ControlDecl> decls;  // in order
};

struct Skin {
    std::u16string kind;
    std::vector<skinner::Point> resolutions;  // up to 16, in order
    std::vector<FormNode> forms;
    std::vector<ObjectNode> kinds;
};

// The XML source's element name of each property type, in PropertyType order.
extern const char* const kPropertyElements[skinner::kPropertyTypeCount];

// Reads and checks a source file. False with `error` ("line N: what") when the
// XML is malformed or the skin breaks a rule the program relies on.
bool read_source(const std::string& path, Skin& skin, std::string& error);

// The checks read_source makes of the whole skin: names and texts fit
// their fields, names unique within a tree, bases name kinds and end, declared
// controls have nodes. False with `error`.
bool check_skin(const Skin& skin, std::string& error);

// The picture names of the skin's picture properties (sorted, each once); false
// with `error` for a picture text the program cannot read, or a name that
// leaves the picture folder.
bool collect_pictures(const Skin& skin, std::vector<std::u16string>& names, std::string& error);

}  // namespace skinc
