// The handle through which forms and controls read their skin: positions, sizes,
// pictures, texts, colours, fonts and kinds, by name. Forms and controls keep a
// pointer to the handle, so replacing the store inside it reaches them all. UI thread.
//
// A property is named by four texts: the control's kind, the control's name, the
// name of the form or container holding it, and the property's name.
//   - control == form (not empty): the form node, then its base chain;
//   - else a named control's own node (its base is not followed), then the kind
//     and the kind's base chain; never the form's properties.
// A store without a loaded skin answers every getter with its default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/cursor.h"
#include "base/nocopy.h"
#include "skinner/colour.h"
#include "skinner/font.h"
#include "skinner/picture.h"
#include "skinner/point.h"
#include "skinner/properties_impl.h"

namespace skinner {

// A control the container creates from the skin: copied out of a declaration.
struct ControlDecl {
    std::u16string name;
    std::u16string type;  // "Button", "ButtonSystem", "Frame", ...
    std::u16string extra;
};

class Properties : private liba::Nocopy {
  public:
    // An empty store (no skin).
    Properties();
    // The skin for the screen size (no choice for {0, 0}), with an empty language
    // name. A file that cannot be loaded is logged and leaves no skin.
    Properties(std::u16string_view skin_path, Point screen);
    ~Properties();

    // Replaces the store by the skin (and language) and reloads every form on it.
    // The language file last loaded into this handle is loaded into the new store
    // too, so that a change of skin keeps the user's texts and their overrides.
    void load_skin(std::u16string_view skin_path, Point screen);
    void load_skin_with_language(std::u16string_view skin_path, std::u16string_view language, Point screen);
    // Adds a language file to the table, applies its overrides and reloads every
    // form on this handle. False, nothing changed, when the file cannot be read.
    [[nodiscard]] bool load_language(std::u16string_view path);
    // Calls the reload of every live form whose handle is this one (see
    // set_form_reloader); nothing while no form registry is installed.
    void reload_forms();

    // Typed getters: the found value, else the default (see the header comment).
    Colour get_colour(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                      std::u16string_view property, const Colour& default_value) const;
    std::u16string get_string(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                              std::u16string_view property, std::u16string_view default_value) const;
    int32_t get_int(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                    std::u16string_view property, int32_t default_value) const;
    // The value times the skin scale, truncated toward zero; a default unscaled.
    int32_t get_scaled_int(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                           std::u16string_view property, int32_t default_value) const;
    // Both coordinates times the skin scale; a default unscaled.
    Point get_point(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                    std::u16string_view property, const Point& default_value) const;
    // The cursor named by the string value; a name no cursor has gives the null
    // cursor (the standard arrow), not the default.
    os::Cursor get_cursor(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                          std::u16string_view property, const os::Cursor& default_value) const;
    // The picture text parsed with the skin path and scale; else a copy of the default.
    Picture get_picture(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                        std::u16string_view property, const Picture& default_value) const;

    // The font of the font text at the skin scale, sharing the cached font; else a
    // copy of the default.
    Font get_font(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                  std::u16string_view property, const Font& default_value) const;

    // The name of the kind a form (control == form) or a control of it is based
    // on; empty when it has no base or no skin is loaded.
    std::u16string get_kind_name(std::u16string_view form, std::u16string_view control) const;
    // The form's control declarations, in order. An index outside 0..count-1 gives
    // an empty declaration.
    int32_t get_control_decl_count(std::u16string_view form) const;
    ControlDecl get_control_decl(std::u16string_view form, int32_t index) const;

    // The language table's text for the key, else the key / the default.
    std::u16string translate(std::u16string_view key) const;
    std::u16string translate_or(std::u16string_view key, std::u16string_view default_text) const;

    const std::u16string& get_skin_path() const { return impl_->get_skin_path(); }
    double get_scale() const { return impl_->get_scale(); }
    bool has_skin() const { return impl_->has_header(); }
    PropertiesImpl& get_impl() const { return *impl_; }

  private:
    // The value node of the property in the tree of its type, 0 when absent.
    int32_t find(std::u16string_view kind, std::u16string_view control, std::u16string_view form,
                 std::u16string_view property, PropertyType type) const {
        return impl_->find_property(kind, control, form, property, type);
    }
    void install(std::unique_ptr<PropertiesImpl> store);

    std::unique_ptr<PropertiesImpl> impl_;
    std::u16string language_path_;  // the file of the last load_language that succeeded
};

// The form registry's walk over live forms: called by Properties::reload_forms
// with the handle whose forms are to reload. The registry installs it; null
// removes it. Returns the one it replaces, for a caller that puts it back. UI thread.
using FormReloader = void (*)(Properties& handle);
FormReloader set_form_reloader(FormReloader reloader);

}  // namespace skinner
