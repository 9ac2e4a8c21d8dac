/*
 * Holds one skin image in memory and answers lookups by walking its name trees in place. Forms are
 * found under the forms root, trying the resolution suffix first; controls are found under their
 * form, and kinds under the kinds root, and base links are followed where the lookup rules allow.
 * Language keys are applied by rewriting a string node's stored length into a negative index into
 * translated_, which text_of then follows instead of the stored units. view_ reads the very bytes
 * held in image_, so these rewrites are seen by every later lookup.
 */
#include "skinner/properties_impl.h"

#include <string>

#include "base/byte_order.h"
#include "base/fatal_error.h"
#include "base/log.h"
#include "base/text.h"
#include "base/utf.h"
#include "skinner/skin_header_buffer.h"

namespace skinner {

using namespace skin_layout;

int32_t find_in_tree_with_exception(const SkinImage& image, int32_t start, std::u16string_view name) {
    int32_t node = image.find_node(start, name);
    // Used where the name must exist in the skin: a 0 from find_node becomes a fatal error instead
    // of a return value.
    if (node == 0) liba::fatal_error(u"find_in_tree_with_exception", name);
    return node;
}

int32_t find_in_tree_with_exception2(const SkinImage& image, int32_t start, std::u16string_view name,
                                     std::u16string_view fallback) {
    int32_t node = image.find_node(start, name);
    // The fallback is tried only when the first name is absent, for example "Main_1024_768" and
    // then "Main".
    if (node == 0) node = image.find_node(start, fallback);
    if (node == 0) {
        std::u16string what(name);
        what += u'|';
        what += fallback;
        liba::fatal_error(u"find_in_tree_with_exception2", what);
    }
    return node;
}

PropertiesImpl::PropertiesImpl() : liba::StringTranslator(u"") {}

PropertiesImpl::PropertiesImpl(std::u16string_view skin_path, std::u16string_view language, Point screen)
    : liba::StringTranslator(language), skin_path_(skin_path) {
    // Loading runs inside the constructor, so a store is either fully loaded or headerless from
    // the moment it exists.
    load_image(screen);
}

PropertiesImpl::~PropertiesImpl() = default;

void PropertiesImpl::load_image(Point screen) {
    // On a read failure image_ is left empty and has_header_ stays false, so find_property answers
    // 0 for everything.
    if (!read_skin_image(skin_path_, image_)) return;
    // The view points into image_, which is not resized after this point in the shown code, so the
    // view stays valid while set_i32 writes into the same bytes.
    view_ = SkinImage(image_.data(), image_.size());
    if (!SkinHeader::read(image_.data(), image_.size(), header_)) return;
    std::string why;
    if (!validate_skin_image(image_.data(), image_.size(), why)) {
        os::get_log() << u"Error: skin [" << skin_path_ << u"] is damaged: " << liba::from_utf8(why) << u"\n";
        return;
    }
    // This is set only after the header reads and the whole image validates. find_property and
    // apply_language both refuse to work without it.
    has_header_ = true;
    Point resolution;
    // A chosen resolution of 1024 x 768 gives the suffix "_1024_768". When nothing is chosen the
    // suffix stays empty, and forms are found by their plain name.
    if (choose_skin_resolution(header_, screen, scale_, resolution)) {
        std::u16string suffix(u"_");
        liba::wstring_append_int(suffix, resolution.x);
        suffix += u'_';
        liba::wstring_append_int(suffix, resolution.y);
        suffix_ = std::move(suffix);
    }
    // Overrides for the language given to the constructor are written into the image before any
    // getter can read it.
    apply_language();
}

int32_t PropertiesImpl::find_form(std::u16string_view form) const {
    std::u16string suffixed(form);
    suffixed += suffix_;
    return find_in_tree_with_exception2(view_, header_.forms_root, suffixed, form);
}

int32_t PropertiesImpl::find_control(int32_t form_node, std::u16string_view control) const {
    // Each form node keeps the root of its own control tree at kFormControlsRoot.
    return find_in_tree_with_exception(view_, view_.i32(int64_t(form_node) + kFormControlsRoot), control);
}

int32_t PropertiesImpl::find_kind(std::u16string_view kind) const {
    return find_in_tree_with_exception(view_, header_.kinds_root, kind);
}

int32_t PropertiesImpl::find_in_chain(int32_t node, std::u16string_view property, PropertyType type) const {
    // Validation has shown that every base chain ends.
    for (; node != 0; node = view_.base_of(node)) {
        // The nearest node in the chain that has the property wins; its bases are asked only when
        // it lacks the property.
        int32_t found = view_.find_node(view_.root_of(node, type), property);
        if (found != 0) return found;
    }
    return 0;
}

int32_t PropertiesImpl::find_property(std::u16string_view kind, std::u16string_view control,
                                      std::u16string_view form, std::u16string_view property,
                                      PropertyType type) const {
    if (!has_header_) return 0;
    // A non-empty form name equal to the control name asks only the form and its bases.
    if (control == form && !form.empty()) return find_in_chain(find_form(form), property, type);
    if (!control.empty()) {
        // A control's own node answers for itself only; what it lacks comes from its
        // kind, never from the form around it.
        int32_t node = find_control(find_form(form), control);
        int32_t found = view_.find_node(view_.root_of(node, type), property);
        if (found != 0) return found;
    }
    // With no kind left to search, a control that lacks the property gives 0.
    if (kind.empty()) return 0;
    return find_in_chain(find_kind(kind), property, type);
}

std::u16string PropertiesImpl::text_of(int32_t node) const {
    int32_t length = view_.i32(int64_t(node) + kValue);
    if (length < 0) {
        // An override: minus the index of its text.
        size_t index = size_t(-int64_t(length));
        return index < translated_.size() ? translated_[index] : std::u16string();
    }
    std::u16string text;
    // A stored text is a 32-bit length at kValue, followed by that many UTF-16 units at 2-byte
    // steps from kStringUnits.
    text.reserve(size_t(length));
    for (int32_t i = 0; i < length; ++i)
        text += view_.unit(int64_t(node) + kStringUnits + 2 * int64_t(i));
    return text;
}

void PropertiesImpl::set_i32(int64_t offset, int32_t value) {
    // A write that would run past either end of image_ is ignored.
    if (offset < 0 || offset + 4 > int64_t(image_.size())) return;
    liba::store_le32(image_.data() + offset, uint32_t(value));
}

void PropertiesImpl::override_string(int32_t object, std::u16string_view property,
                                     const std::u16string& text) {
    // Only the object's own string tree is searched, not its bases, so a key for a property the
    // object merely inherits changes nothing.
    int32_t node = view_.find_node(view_.root_of(object, PropertyType::STRING), property);
    if (node == 0) return;
    // The stored length becomes minus the index the text is about to take. With 5 texts already
    // held, the node gets -5 and the text becomes entry 5.
    set_i32(int64_t(node) + kValue, -int32_t(translated_.size()));
    translated_.push_back(text);
}

void PropertiesImpl::apply_language() {
    if (!has_header_) return;
    const Table& table = get_texts();
    translated_.reserve(translated_.size() + table.size() + 1);
    translated_.emplace_back();  // entry 0: never referred to (minus 0 is a stored length)
    for (const auto& [key, text] : table) {
        // A key needs at least two dots, so "Title" and "form.Title" are skipped.
        size_t dot1 = key.find(u'.');
        if (dot1 == std::u16string::npos) continue;
        size_t dot2 = key.find(u'.', dot1 + 1);
        if (dot2 == std::u16string::npos) continue;
        // Only the prefix ignores letter case, so "Form.Main.Title" also counts; the names and
        // properties after it keep their case.
        std::u16string prefix = liba::to_lower(std::u16string_view(key).substr(0, dot1));
        std::u16string_view name = std::u16string_view(key).substr(dot1 + 1, dot2 - dot1 - 1);
        std::u16string_view rest = std::u16string_view(key).substr(dot2 + 1);
        if (prefix == u"form") {
            // Forms are looked up here by their plain name, without the resolution suffix.
            int32_t form = view_.find_node(header_.forms_root, name);
            if (form == 0) continue;
            size_t dot3 = rest.find(u'.');
            // "form.Main.Title" changes the form's own Title, while "form.Main.OK.Caption" changes
            // the Caption of the control OK inside Main.
            if (dot3 == std::u16string_view::npos) {
                override_string(form, rest, text);
                continue;
            }
            int32_t control =
                view_.find_node(view_.i32(int64_t(form) + kFormControlsRoot), rest.substr(0, dot3));
            if (control != 0) override_string(control, rest.substr(dot3 + 1), text);
        } else if (prefix == u"kind") {
            // "kind.Button.Caption" changes the Caption of the kind Button, which controls looked
            // up with that kind fall back to when they lack their own.
            int32_t kind = view_.find_node(header_.kinds_root, name);
            if (kind != 0) override_string(kind, rest, text);
        }
    }
}

}  // namespace skinner
