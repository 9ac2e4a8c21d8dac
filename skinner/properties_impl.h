// The skin property store: one compiled skin image, loaded whole and searched in
// place, with the skin's language table (the base) and the texts that language
// overrides put in place of skin strings. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/nocopy.h"
#include "base/string_translator.h"
#include "skinner/point.h"
#include "skinner/skin_image.h"

namespace skinner {

class PropertiesImpl : public liba::StringTranslator, private liba::Nocopy {
  public:
    // An empty store: no image, no header, scale 1.0; the language table is built
    // with an empty language name.
    PropertiesImpl();
    // Loads the skin file (a stored zip with a "*.skin" entry, or the image
    // itself), checks the whole image, chooses the resolution for the screen and
    // applies the language overrides. A file that cannot be read whole, or an
    // image that is damaged, is logged and leaves the store without a header.
    PropertiesImpl(std::u16string_view skin_path, std::u16string_view language, Point screen);
    ~PropertiesImpl() override;

    // Applies the table's "form.NAME.[CONTROL.]PROPERTY" and "kind.NAME.PROPERTY"
    // keys to the string properties of the image in memory. Nothing without a header.
    void apply_language();

    bool has_header() const { return has_header_; }
    const SkinHeader& get_header() const { return header_; }
    const SkinImage& get_image() const { return view_; }
    const std::u16string& get_skin_path() const { return skin_path_; }
    double get_scale() const { return scale_; }
    // "_" width "_" height of the chosen resolution; empty when none was chosen.
    const std::u16string& get_resolution_suffix() const { return suffix_; }

    // Node lookups for a store with a header. The form is searched with the
    // resolution suffix first, then plainly; a missing form, control or kind ends
    // the program with its fatal text.
    int32_t find_form(std::u16string_view form) const;
    int32_t find_control(int32_t form_node, std::u16string_view control) const;
    int32_t find_kind(std::u16string_view kind) const;

    // The value node of a property (0 when absent; see the lookup rules in
    // properties.h). Always 0 without a header.
    int32_t find_property(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                          std::u16string_view property, PropertyType type) const;

    // A string, picture or font node's text: its stored units, or the override
    // text it now points to.
    std::u16string text_of(int32_t node) const;

  private:
    void load_image(Point screen);
    int32_t find_in_chain(int32_t node, std::u16string_view property, PropertyType type) const;
    void override_string(int32_t object, std::u16string_view property, const std::u16string& text);
    void set_i32(int64_t offset, int32_t value);

    std::vector<uint8_t> image_;
    SkinImage view_;
    SkinHeader header_;
    bool has_header_ = false;
    std::vector<std::u16string> translated_;
    std::u16string skin_path_;
    double scale_ = 1.0;
    std::u16string suffix_;
};

// The fatal lookups: the node named `name` under `start`, else the program ends
// with where-text "find_in_tree_with_exception" and the name.
int32_t find_in_tree_with_exception(const SkinImage& image, int32_t start, std::u16string_view name);
// The node named `name`, else `fallback`; else the program ends with where-text
// "find_in_tree_with_exception2" and "name|fallback".
int32_t find_in_tree_with_exception2(const SkinImage& image, int32_t start, std::u16string_view name,
                                     std::u16string_view fallback);

}  // namespace skinner
