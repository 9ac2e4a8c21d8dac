// A thin handle on a node of an XML document: load and save a whole file,
// create a document, walk children by index or by name, append elements and
// text, read and write attributes (typed through the text conversions). Every
// failed operation gives an empty handle, 0, false or an empty text; every
// operation on an empty handle fails quietly. A document is used by one thread
// at a time; handles share it and keep it alive.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

class XmlNode {
  public:
    XmlNode() = default;  // the empty handle

    // A new empty document; never fails here.
    static XmlNode create_document();
    // The document read from the file at the path (macros expanded); empty when
    // the file is missing, unreadable or not well-formed. DTDs and external
    // entities are never loaded.
    static XmlNode load_file(std::u16string_view path);
    // Saves this node's document to the path (macros expanded) as UTF-8,
    // replacing the file atomically (a temporary file renamed over it). False,
    // and nothing written, when this node is not a document or writing fails.
    bool save_file(std::u16string_view path) const;

    bool is_valid() const { return node_ != nullptr; }

    // The node name: an element's tag, "#text", "#comment", "#cdata-section",
    // "#document", or a processing instruction's target; empty for an empty handle.
    std::u16string get_name() const;
    // Children of every node type count (elements, texts, comments, ...).
    int get_child_count() const;
    XmlNode get_child_at(int index) const;  // empty when out of range
    // The first child whose name equals `name` exactly (case-sensitive); empty when none.
    XmlNode get_child(std::u16string_view name) const;
    // Appends a new element as the last child; empty on failure (an empty
    // handle, a node that cannot hold elements, a bad name, a second root).
    XmlNode append_child(std::u16string_view name) const;

    // The text content (all text below the node, joined); false for an empty
    // handle, `out` then unchanged.
    bool get_text(std::u16string& out) const;
    // Appends a text node; a second call appends a second one. False for an
    // empty handle or a node that cannot hold text (a document, a text node).
    bool set_text(std::u16string_view text) const;

    // False when the node is not an element (or empty); out is unchanged when
    // the attribute is missing.
    bool get_attribute(std::u16string_view name, std::u16string& out) const;
    bool set_attribute(std::u16string_view name, std::u16string_view value) const;
    // set_attribute from a NUL-terminated text; false for a null text.
    bool set_attribute_cstring(std::u16string_view name, const char16_t* text) const;

    // Typed attributes. get_* return false when the attribute is missing (out
    // unchanged) and otherwise read like liba::parse_int / parse_bool: an int
    // without digits stores 0 and gives false, one outside int's range gives
    // false with out unchanged; a bool must be one of "true",
    // "false", "True", "False", "TRUE", "FALSE", "1", "0".
    bool get_attribute_string(std::u16string_view name, std::u16string& out) const;
    bool get_attribute_int(std::u16string_view name, int& out) const;
    bool get_attribute_bool(std::u16string_view name, bool& out) const;
    bool set_attribute_string(std::u16string_view name, std::u16string_view value) const;
    bool set_attribute_int(std::u16string_view name, int value) const;    // "%d"
    bool set_attribute_bool(std::u16string_view name, bool value) const;  // "true" / "false"

  private:
    XmlNode(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct* node)
        : document_(std::move(document)), node_(node) {}

    std::shared_ptr<pugi::xml_document> document_;
    pugi::xml_node_struct* node_ = nullptr;
};
