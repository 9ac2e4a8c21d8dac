/*
 * Implements XmlNode on pugixml. Each handle pairs a shared_ptr to the pugi::xml_document with a
 * raw node pointer inside it, and every method wraps that pointer in a pugi::xml_node for the
 * call. Text is UTF-16 at the interface and UTF-8 inside pugi, converted on each crossing. Loading
 * reads the whole file into memory before parsing. Saving serializes into a string and writes it
 * in one atomic step. Element and attribute names are checked against is_xml_name before writing,
 * so a saved file parses back to the same names.
 */
#include "base/xml_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <pugixml.hpp>
#include <string>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "base/utf.h"

namespace {

// Comments and processing instructions are kept as nodes (they count as
// children); whitespace-only text between elements is dropped. DOCTYPE
// declarations are skipped unread and only the predefined entities exist.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
// Saved files carry no XML declaration line; format_indent uses the tab that save_file passes as
// the indent.
constexpr unsigned kFormatOptions = pugi::format_indent | pugi::format_no_declaration;

std::string utf8(std::u16string_view text) {
    return liba::to_utf8(text);
}

// Letters, '_' and ':' may start a name; digits, '-' and '.' only follow. Any unit from 0x80 up is
// accepted except surrogates and 0xFFFE/0xFFFF, so a character outside the BMP is refused.
// Example: "1a" fails at index 0, while "a1" passes.
bool is_name_char(char16_t c, bool first) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':') return true;
    if (c >= 0x80) return !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
    return !first && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.');
}

// A name the writer can put in a file that reads back as the same name.
bool is_xml_name(std::u16string_view name) {
    // An empty name is never writable.
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (!is_name_char(name[i], i == 0)) return false;
    return true;
}

// Walks the tree below `top` in document order without recursion: a file nested
// a few hundred thousand levels deep must not exhaust the stack.
void append_text_below(pugi::xml_node top, std::string& out) {
    // Descends into every element that has children. Otherwise it climbs parents until one has a
    // next sibling or the climb reaches top. For top = <r><a>x<b>y</b></a>z</r> the order is x, y,
    // z, giving "xyz"; comments and PIs add nothing.
    for (pugi::xml_node node = top.first_child(); node;) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            out += node.value();
        } else if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling())
            node = node.parent();
        if (node == top) return;
        node = node.next_sibling();
    }
}

// Collects pugi's output in memory so the file can be replaced in one atomic write.
struct StringWriter : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

}  // namespace

// The document's own internal object is its root node, of type node_document, which save_file
// requires.
XmlNode XmlNode::create_document() {
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_node_struct* root = document->internal_object();
    return XmlNode(std::move(document), root);
}

XmlNode XmlNode::load_file(std::u16string_view path) {
    // os::File opens only a regular file and never blocks: a FIFO or a device
    // under the name of a list or settings file must not hang the caller.
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return {};
    const int64_t size = file.get_size();
    // A negative size means the size query failed. Sizes past int's range are refused because read
    // takes an int count.
    if (size < 0 || size > std::numeric_limits<int>::max()) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    // A short read gives the empty handle rather than a partial parse.
    if (file.read(bytes.data(), static_cast<int>(size)) != size) return {};
    auto document = std::make_shared<pugi::xml_document>();
    // encoding_auto lets pugi detect the file's encoding from its BOM or first bytes.
    if (!document->load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto)) return {};
    pugi::xml_node_struct* root = document->internal_object();
    return XmlNode(std::move(document), root);
}

bool XmlNode::save_file(std::u16string_view path) const {
    // An element handle shares the document but still cannot save it; only the document node can.
    if (!node_ || pugi::xml_node(node_).type() != pugi::node_document) return false;
    StringWriter writer;
    document_->save(writer, "\t", kFormatOptions, pugi::encoding_utf8);
    return os::write_file_atomically(path, writer.bytes);
}

std::u16string XmlNode::get_name() const {
    if (!node_) return {};
    pugi::xml_node node(node_);
    switch (node.type()) {
        case pugi::node_document:
            return u"#document";
        case pugi::node_pcdata:
            return u"#text";
        case pugi::node_cdata:
            return u"#cdata-section";
        case pugi::node_comment:
            return u"#comment";
        default:
            // Elements and processing instructions both report their stored name.
            return liba::from_utf8(node.name());
    }
}

int XmlNode::get_child_count() const {
    if (!node_) return 0;
    int count = 0;
    for (pugi::xml_node child = pugi::xml_node(node_).first_child(); child; child = child.next_sibling())
        ++count;
    return count;
}

XmlNode XmlNode::get_child_at(int index) const {
    if (!node_ || index < 0) return {};
    pugi::xml_node child = pugi::xml_node(node_).first_child();
    // Stops early when the siblings run out, so any index past the end leaves child null.
    for (int i = 0; child && i < index; ++i)
        child = child.next_sibling();
    if (!child) return {};
    return XmlNode(document_, child.internal_object());
}

XmlNode XmlNode::get_child(std::u16string_view name) const {
    if (!node_) return {};
    for (pugi::xml_node child = pugi::xml_node(node_).first_child(); child; child = child.next_sibling()) {
        XmlNode handle(document_, child.internal_object());
        // Matches through get_name, so "#text" or "#comment" find the first text or comment child.
        if (handle.get_name() == name) return handle;
    }
    return {};
}

XmlNode XmlNode::append_child(std::u16string_view name) const {
    if (!node_ || !is_xml_name(name)) return {};
    pugi::xml_node parent(node_);
    if (parent.type() == pugi::node_document) {
        // A document holds one root element.
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) return {};
    } else if (parent.type() != pugi::node_element) {
        return {};
    }
    // The name was validated above, so this only fails if pugi refuses the append.
    pugi::xml_node child = parent.append_child(utf8(name).c_str());
    if (!child) return {};
    return XmlNode(document_, child.internal_object());
}

bool XmlNode::get_text(std::u16string& out) const {
    if (!node_) return false;
    pugi::xml_node node(node_);
    // Leaf nodes give their own value. Elements and documents give all text below them joined.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata ||
        node.type() == pugi::node_comment || node.type() == pugi::node_pi) {
        out = liba::from_utf8(node.value());
        return true;
    }
    std::string text;
    append_text_below(node, text);
    out = liba::from_utf8(text);
    return true;
}

bool XmlNode::set_text(std::u16string_view text) const {
    if (!node_) return false;
    pugi::xml_node node(node_);
    if (node.type() != pugi::node_element) return false;
    // Always adds a new text child; existing text stays in place before it.
    pugi::xml_node child = node.append_child(pugi::node_pcdata);
    return child && child.set_value(utf8(text).c_str());
}

bool XmlNode::get_attribute(std::u16string_view name, std::u16string& out) const {
    if (!node_) return false;
    pugi::xml_node node(node_);
    if (node.type() != pugi::node_element) return false;
    // The name is not validated here; an invalid name simply finds no attribute.
    pugi::xml_attribute attribute = node.attribute(utf8(name).c_str());
    if (!attribute) return false;
    out = liba::from_utf8(attribute.value());
    return true;
}

bool XmlNode::set_attribute(std::u16string_view name, std::u16string_view value) const {
    if (!node_ || !is_xml_name(name)) return false;
    pugi::xml_node node(node_);
    if (node.type() != pugi::node_element) return false;
    std::string key = utf8(name);
    pugi::xml_attribute attribute = node.attribute(key.c_str());
    // An existing attribute keeps its position and only its value changes; a new one goes last.
    if (!attribute) attribute = node.append_attribute(key.c_str());
    return attribute && attribute.set_value(utf8(value).c_str());
}

bool XmlNode::get_attribute_string(std::u16string_view name, std::u16string& out) const {
    return get_attribute(name, out);
}

bool XmlNode::get_attribute_int(std::u16string_view name, int& out) const {
    std::u16string text;
    return get_attribute(name, text) && liba::scan_int_in_range(text.data(), text.data() + text.size(), out);
}

bool XmlNode::get_attribute_bool(std::u16string_view name, bool& out) const {
    std::u16string text;
    return get_attribute(name, text) && liba::parse_bool(text, out);
}

bool XmlNode::set_attribute_cstring(std::u16string_view name, const char16_t* text) const {
    // The null check comes first because a string_view cannot be built from a null pointer.
    return text && set_attribute(name, text);
}

bool XmlNode::set_attribute_string(std::u16string_view name, std::u16string_view value) const {
    return set_attribute(name, value);
}

bool XmlNode::set_attribute_int(std::u16string_view name, int value) const {
    std::u16string text;
    return liba::format_int(value, text) && set_attribute(name, text);
}

bool XmlNode::set_attribute_bool(std::u16string_view name, bool value) const {
    std::u16string text;
    return liba::format_bool(value, text) && set_attribute(name, text);
}
