// Any bytes as a skin file, the way skins ship: a stored zip whose ".skin" entry is
// the compiled image, or the image alone. The loader must refuse exactly what the
// validator refuses of the image it read, without reading outside it or walking
// forever; an accepted image takes a language table's overrides and answers every
// lookup the property store makes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"
#include "skinner/properties.h"
#include "skinner/skin_header_buffer.h"
#include "skinner/skin_image.h"

namespace {

// Lookups whose names exist (so that nothing ends the process): the roots' own
// names, in every typed tree, with the base chains followed.
void query(const skinner::PropertiesImpl& store, const std::u16string& kind, const std::u16string& form,
           const std::u16string& control) {
    for (int t = 0; t < skinner::kPropertyTypeCount; ++t) {
        for (const char16_t* property : {u"Text", u"Size", u"A", u"zzzz"}) {
            auto type = skinner::PropertyType(t);
            bool is_text = type == skinner::PropertyType::STRING || type == skinner::PropertyType::PICTURE ||
                           type == skinner::PropertyType::FONT;
            auto read = [&](std::u16string_view control, std::u16string_view in_form) {
                int32_t node = store.find_property(kind, control, in_form, property, type);
                if (node && is_text) (void)store.text_of(node);
            };
            read(u"", u"");
            if (!form.empty()) read(form, form);
            if (!control.empty()) read(control, form);
        }
    }
}

// A name a language key can carry: no dot, blank, "=" or half surrogate pair.
bool is_plain(const std::u16string& name) {
    if (name.empty()) return false;
    for (char16_t c : name)
        if (c == u'.' || c == u'=' || c == u'/' || liba::is_space(c) || c < 0x20 || (c >= 0xD800 && c < 0xE000))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path skin = fuzz::temp_folder() / "fuzz.skin";
    fuzz::write_file(skin, data, size);
    const std::u16string path = liba::from_utf8(skin.string());
    skinner::PropertiesImpl store(path, u"", {240, 320});

    std::vector<uint8_t> image;
    skinner::SkinHeader header;
    std::string why;
    bool valid = skinner::read_skin_image(path, image) &&
                 skinner::SkinHeader::read(image.data(), image.size(), header) &&
                 skinner::validate_skin_image(image.data(), image.size(), why);
    if (store.has_header() != valid) __builtin_trap();
    if (!valid) return 0;

    const skinner::SkinImage& view = store.get_image();
    std::u16string kind = header.kinds_root ? view.name_at(header.kinds_root) : u"";
    std::u16string form = header.forms_root ? view.name_at(header.forms_root) : u"";
    std::u16string control;
    int32_t form_node = form.empty() ? 0 : view.find_node(header.forms_root, form);
    if (form_node) {
        int32_t controls = view.i32(int64_t(form_node) + skinner::skin_layout::kFormControlsRoot);
        if (controls) control = view.name_at(controls);
    }

    // A language table that overrides the first string of the form, its control and
    // the kind: each override must then be the text those nodes give.
    struct Override {
        int32_t object;
        std::u16string key_head;
        int32_t node = 0;
        std::u16string text;
    };
    std::vector<Override> overrides;
    int32_t control_node = control.empty() ? 0
                                           : view.find_node(view.i32(int64_t(form_node) +
                                                                     skinner::skin_layout::kFormControlsRoot),
                                                            control);
    auto add = [&](int32_t object, std::u16string key_head) {
        overrides.push_back({object, std::move(key_head), 0, u""});
    };
    if (is_plain(form)) add(form_node, u"form." + form + u".");
    if (is_plain(form) && is_plain(control)) add(control_node, u"form." + form + u"." + control + u".");
    if (is_plain(kind)) add(view.find_node(header.kinds_root, kind), u"kind." + kind + u".");
    std::string table;
    for (size_t i = 0; i < overrides.size(); ++i) {
        Override& o = overrides[i];
        int32_t root = view.root_of(o.object, skinner::PropertyType::STRING);
        std::u16string property = root ? view.name_at(root) : u"";
        if (!is_plain(property)) continue;
        o.node = root;
        o.text = u"Override " + liba::from_utf8(std::to_string(i));
        table += liba::to_utf8(o.key_head + property) + " " + liba::to_utf8(o.text) + "\n";
    }
    const std::filesystem::path language = fuzz::temp_folder() / "fuzz.lng";
    fuzz::write_file(language, table.data(), table.size());
    if (!store.load(liba::from_utf8(language.string()))) __builtin_trap();
    store.apply_language();
    // Objects of a crafted image may share a string tree: a node overridden twice
    // keeps one of the texts, so only nodes overridden once are checked.
    for (const Override& o : overrides) {
        int times = 0;
        for (const Override& other : overrides)
            times += other.node == o.node;
        if (o.node && times == 1 && store.text_of(o.node) != o.text) __builtin_trap();
    }

    query(store, kind, form, control);
    return 0;
}
