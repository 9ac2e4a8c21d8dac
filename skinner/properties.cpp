/*
 * Backs the public property handle. Each getter asks the store for the value node of one property
 * of one type, then reads that node's numbers or text from the in-memory image, scaling positions
 * and sizes by the skin scale and returning the caller's default when the node is 0. Loading a
 * skin builds a whole new store and swaps it in, so a file that fails to load leaves a store
 * without a header whose getters return defaults. After every swap or language load, the installed
 * reloader is called so that live forms read their properties again through this same handle.
 */
#include "skinner/properties.h"

#include <cmath>
#include <limits>
#include <utility>

namespace skinner {

using namespace skin_layout;

namespace {

// The one reloader shared by every handle. It is null until the registry sets it, and while it is
// null reload_forms does nothing.
FormReloader form_reloader = nullptr;

}  // namespace

FormReloader set_form_reloader(FormReloader reloader) {
    // std::exchange stores the new reloader and returns the previous one, so a caller can put it
    // back later by passing that value in again.
    return std::exchange(form_reloader, reloader);
}

Properties::Properties() : impl_(std::make_unique<PropertiesImpl>()) {}

Properties::Properties(std::u16string_view skin_path, Point screen)
    : impl_(std::make_unique<PropertiesImpl>(skin_path, u"", screen)) {}

Properties::~Properties() = default;

void Properties::install(std::unique_ptr<PropertiesImpl> store) {
    // The new store must be in place before the forms reload, because each form reads its
    // properties back through this handle. The old store is destroyed by this assignment.
    impl_ = std::move(store);
    reload_forms();
}

void Properties::load_skin(std::u16string_view skin_path, Point screen) {
    load_skin_with_language(skin_path, u"", screen);
}

void Properties::load_skin_with_language(std::u16string_view skin_path, std::u16string_view language,
                                         Point screen) {
    // The new store has already applied its own language table in its constructor. Loading the
    // saved file adds that file's texts to the table, and applying again rewrites the string nodes
    // from the larger table.
    auto store = std::make_unique<PropertiesImpl>(skin_path, language, screen);
    // A file that has gone since is skipped: the new store keeps the skin's texts.
    if (!language_path_.empty() && store->load(language_path_)) store->apply_language();
    install(std::move(store));
}

bool Properties::load_language(std::u16string_view path) {
    // A failed load returns before language_path_ is touched, so a later change of skin still
    // reuses the last file that did load.
    if (!impl_->load(path)) return false;
    language_path_ = path;
    impl_->apply_language();
    reload_forms();
    return true;
}

void Properties::reload_forms() {
    if (form_reloader) form_reloader(*this);
}

Colour Properties::get_colour(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                              std::u16string_view property, const Colour& default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::COLOUR);
    if (node == 0) return default_value;
    const SkinImage& image = impl_->get_image();
    // Red, green and blue are three 32-bit values 4 bytes apart after kValue. The uint8_t
    // conversion keeps only the low 8 bits of each (a stored 300 gives 44), and alpha is always
    // 255.
    return {uint8_t(image.i32(int64_t(node) + kValue)), uint8_t(image.i32(int64_t(node) + kValue + 4)),
            uint8_t(image.i32(int64_t(node) + kValue + 8)), 255};
}

std::u16string Properties::get_string(std::u16string_view kind, std::u16string_view control,
                                      std::u16string_view form, std::u16string_view property,
                                      std::u16string_view default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::STRING);
    // text_of follows overrides, so a node rewritten by a language key gives the translated text
    // instead of the skin's own.
    return node == 0 ? std::u16string(default_value) : impl_->text_of(node);
}

int32_t Properties::get_int(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                            std::u16string_view property, int32_t default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::INT);
    return node == 0 ? default_value : impl_->get_image().i32(int64_t(node) + kValue);
}

int32_t Properties::get_scaled_int(std::u16string_view kind, std::u16string_view control,
                                   std::u16string_view form, std::u16string_view property,
                                   int32_t default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::INT);
    if (node == 0) return default_value;
    // The same truncation as a scaled point's coordinates.
    return scaled_point({impl_->get_image().i32(int64_t(node) + kValue), 0}, impl_->get_scale()).x;
}

Point Properties::get_point(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                            std::u16string_view property, const Point& default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::POINT);
    if (node == 0) return default_value;
    const SkinImage& image = impl_->get_image();
    // x and y are two 32-bit values 4 bytes apart. At scale 3 a stored {10, 20} becomes {30, 60}.
    return scaled_point({image.i32(int64_t(node) + kValue), image.i32(int64_t(node) + kValue + 4)},
                        impl_->get_scale());
}

os::Cursor Properties::get_cursor(std::u16string_view kind, std::u16string_view control,
                                  std::u16string_view form, std::u16string_view property,
                                  const os::Cursor& default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::STRING);
    if (node == 0) return default_value;
    std::u16string name = impl_->text_of(node);
    os::Cursor cursor;
    // The result of parse is not looked at, so a name no cursor has leaves the default-constructed
    // cursor rather than default_value.
    os::Cursor::parse(cursor, name.data(), name.data() + name.size());
    return cursor;
}

Picture Properties::get_picture(std::u16string_view kind, std::u16string_view control,
                                std::u16string_view form, std::u16string_view property,
                                const Picture& default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::PICTURE);
    if (node == 0) return default_value;
    std::u16string text = impl_->text_of(node);
    Picture picture;
    // A text with a missing number keeps the points read so far and binds no image.
    (void)picture.parse(text.data(), text.data() + text.size(), impl_->get_skin_path(), impl_->get_scale());
    return picture;
}

Font Properties::get_font(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                          std::u16string_view property, const Font& default_value) const {
    int32_t node = find(kind, control, form, property, PropertyType::FONT);
    if (node == 0) return default_value;
    // A fresh handle for every lookup: a bound handle would keep its old font.
    Font font(impl_->get_scale());
    // The spec is the node's text, so a language override of a font string reaches the font too.
    font.set_spec(impl_->text_of(node));
    return font;
}

std::u16string Properties::get_kind_name(std::u16string_view form, std::u16string_view control) const {
    if (!impl_->has_header()) return {};
    // find_form ends the program when the form is missing. With control == form the form node
    // itself is used; otherwise the named control inside it is used, and that control must also
    // exist.
    int32_t node = impl_->find_form(form);
    if (control != form) node = impl_->find_control(node, control);
    int32_t base = impl_->get_image().base_of(node);
    // base_of gives 0 for a node without a base, which yields the empty name.
    return base == 0 ? std::u16string() : impl_->get_image().name_at(base);
}

int32_t Properties::get_control_decl_count(std::u16string_view form) const {
    if (!impl_->has_header()) return 0;
    // The declaration count is the 32-bit value at kFormDeclCount inside the form node.
    return impl_->get_image().i32(int64_t(impl_->find_form(form)) + kFormDeclCount);
}

ControlDecl Properties::get_control_decl(std::u16string_view form, int32_t index) const {
    if (!impl_->has_header()) return {};
    const SkinImage& image = impl_->get_image();
    int32_t node = impl_->find_form(form);
    if (index < 0 || index >= image.i32(int64_t(node) + kFormDeclCount)) return {};
    // Declarations are fixed-size records that follow kFormDecls. For example, index 2 starts at
    // node + kFormDecls + 2 * kDeclSize.
    int64_t decl = int64_t(node) + kFormDecls + int64_t(index) * kDeclSize;
    int32_t extra = image.i32(decl + kDeclExtra);
    // The name is a fixed run of kDeclNameUnits units inside the record, and the type is read at
    // kDeclType. Extra is read from the offset stored at kDeclExtra only when that offset is
    // non-zero, since 0 means no extra text.
    return {image.name_at(decl + kDeclName, kDeclNameUnits), image.name_at(decl + kDeclType),
            extra == 0 ? std::u16string() : image.name_at(extra)};
}

std::u16string Properties::translate(std::u16string_view key) const {
    // The key doubles as the default, so a key the table lacks is shown as itself.
    return impl_->translate(key, key);
}

std::u16string Properties::translate_or(std::u16string_view key, std::u16string_view default_text) const {
    return impl_->translate(key, default_text);
}

}  // namespace skinner
