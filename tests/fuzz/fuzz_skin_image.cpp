// Any bytes as a compiled skin image: the validator must refuse or accept without
// reading outside the block or walking forever, and an accepted image must answer
// every lookup the property store makes, through the loader as well.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf.h"
#include "skinner/properties.h"
#include "skinner/skin_image.h"

namespace {

// Lookups whose names exist (so that nothing ends the process): the roots' own
// names, in every typed tree, with the base chains followed.
void query(const skinner::PropertiesImpl& store) {
    const skinner::SkinImage& image = store.get_image();
    const skinner::SkinHeader& header = store.get_header();
    std::u16string kind = header.kinds_root ? image.name_at(header.kinds_root) : u"";
    std::u16string form = header.forms_root ? image.name_at(header.forms_root) : u"";
    std::u16string control;
    if (!form.empty()) {
        int32_t controls =
            image.i32(int64_t(store.find_form(form)) + skinner::skin_layout::kFormControlsRoot);
        if (controls) control = image.name_at(controls);
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    bool valid = skinner::validate_skin_image(data, size, why);
    int fd = memfd_create("fuzz_skin_image", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        skinner::PropertiesImpl store(liba::from_utf8("/proc/self/fd/" + std::to_string(fd)), u"",
                                      {240, 320});
        if (store.has_header() != valid)
            __builtin_trap();  // the loader refuses exactly what the validator does
        if (store.has_header()) query(store);
    }
    close(fd);
    return 0;
}
