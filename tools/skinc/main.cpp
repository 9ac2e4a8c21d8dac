// tolvane-skinc: the skin compiler.
//   tolvane-skinc SOURCE.xml -o OUT.skin [--image] [--pictures DIR]
//   tolvane-skinc --dump SKIN
// See README.md for the source format.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "skinner/skin_header_buffer.h"
#include "skinner/skin_image.h"
#include "tools/skinc/image_dump.h"
#include "tools/skinc/image_writer.h"
#include "tools/skinc/picture_files.h"
#include "tools/skinc/skin_source.h"

namespace {

// Status 2 marks a command-line error, apart from status 1 for a failed compile or dump.
int usage() {
    std::fputs(
        "usage: tolvane-skinc SOURCE.xml -o OUT.skin [--image] [--pictures DIR]\n"
        "       tolvane-skinc --dump SKIN\n"
        "  -o OUT.skin      the compiled skin: a stored zip, the image entry first, then the pictures\n"
        "  --image          write the bare image to OUT.skin and the pictures as files beside it\n"
        "  --pictures DIR   where pictures NAME.png (or NAME.bmp) are found; default: the source's folder\n"
        "  --dump SKIN      print a compiled skin (zip or bare image) as source text\n",
        stderr);
    return 2;
}

// Prints "tolvane-skinc: where: what" to stderr and gives exit status 1.
int fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "tolvane-skinc: %s: %s\n", where.c_str(), what.c_str());
    return 1;
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // Missing folders are created first; an error from that is dropped here and shows up instead
    // as the open or the write failing.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // close flushes, so a failed final write is seen in the stream state returned next.
    out.close();
    return bool(out);
}

int dump(const std::string& path) {
    std::vector<uint8_t> image;
    // The image is validated before read_image, which expects a well-formed image.
    if (!skinner::read_skin_image(liba::from_utf8(path), image)) return fail(path, "cannot be read");
    std::string why;
    if (!skinner::validate_skin_image(image.data(), image.size(), why))
        return fail(path, "damaged image: " + why);
    skinc::Skin skin;
    if (!skinc::read_image(image, skin, why)) return fail(path, why);
    std::string text = skinc::format_source(skin);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int compile(const std::string& source, const std::string& output, bool bare_image, std::string pictures) {
    skinc::Skin skin;
    std::string error;
    // Steps run in order: read and check the source, gather picture names, build the image, then
    // load the pictures. Any failure returns before any file is written.
    if (!skinc::read_source(source, skin, error)) return fail(source, error);
    std::vector<std::u16string> names;
    if (!skinc::collect_pictures(skin, names, error)) return fail(source, error);
    if (pictures.empty()) {
        // Beside the source; a source named without a folder is in the current one.
        const std::filesystem::path folder = std::filesystem::path(source).parent_path();
        pictures = folder.empty() ? std::string(".") : folder.string();
    }
    std::vector<skinc::FileEntry> entries;
    std::filesystem::path out_path(output);
    // The image is always the first entry, named after the output file; the bare-image branch
    // relies on that name to send it to out_path itself.
    entries.push_back({out_path.filename().string(), skinc::write_image(skin)});
    // Image nodes are addressed by 32-bit offsets, so a larger image is refused.
    if (entries[0].bytes.size() > size_t(INT32_MAX))
        return fail(source, "the image outgrows its 32-bit offsets");
    // The names come sorted and unique from collect_pictures, so the picture entries follow that
    // order.
    for (const std::u16string& name : names) {
        if (!skinc::picture_entries(pictures, liba::to_utf8(name), entries, error))
            return fail(source, error);
    }
    if (bare_image) {
        for (const skinc::FileEntry& e : entries) {
            std::filesystem::path path =
                e.name == entries[0].name ? out_path : out_path.parent_path() / e.name;
            if (!write_file(path, e.bytes)) return fail(path.string(), "cannot be written");
        }
        return 0;
    }
    uint64_t total = 0;
    // Estimates the archive size: each entry's bytes, its name twice (once per header) and a fixed
    // overhead per entry. The zip fields hold 32-bit sizes and a 16-bit entry count.
    for (const skinc::FileEntry& e : entries)
        total += e.bytes.size() + e.name.size() * 2 + 76;
    if (total > UINT32_MAX || entries.size() > 0xffff) return fail(output, "too large for a zip archive");
    if (!write_file(out_path, skinc::write_stored_zip(entries))) return fail(output, "cannot be written");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --dump counts only as the sole pair of arguments; anywhere else it falls through to usage.
    if (args.size() == 2 && args[0] == "--dump") return dump(args[1]);
    std::string source, output, pictures;
    bool bare_image = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // -o and --pictures take the next argument, so a trailing one with no value falls through
        // to usage; a repeated option keeps the last value.
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--pictures" && i + 1 < args.size()) {
            pictures = args[++i];
        } else if (args[i] == "--image") {
            bare_image = true;
        } else if (!args[i].starts_with("-") && source.empty()) {
            source = args[i];
        } else {
            return usage();
        }
    }
    if (source.empty() || output.empty()) return usage();
    return compile(source, output, bare_image, pictures);
}
