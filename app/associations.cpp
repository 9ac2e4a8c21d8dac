/*
 * Reads and writes the registry keys that make an extension open with the program, and keeps the
 * opener registered before in two settings fields so that a type can be given back. read_class
 * turns the extension key's default value into a class name, under which the Shell\Open\Command
 * and DefaultIcon keys hold the command and icon. apply_file_association compares what is
 * registered with the program's own command and icon and writes only on a difference. A saved
 * command that is not empty marks the type as taken. apply_file_associations runs this for the
 * five types with one shared command and icon.
 */
#include "app/associations.h"

#include "app/settings.h"
#include "base/path.h"
#include "base/registry.h"

namespace {

const std::u16string kClassesRoot = u"HKEY_CLASSES_ROOT\\";

std::u16string class_key(std::u16string_view class_name) {
    return kClassesRoot + std::u16string(class_name);
}

std::u16string command_key(std::u16string_view class_name) {
    // For class "wavfile" this is HKEY_CLASSES_ROOT\wavfile\Shell\Open\Command, whose default
    // value (the empty value name) holds the open command.
    return class_key(class_name) + u"\\Shell\\Open\\Command";
}

std::u16string icon_key(std::u16string_view class_name) {
    return class_key(class_name) + u"\\DefaultIcon";
}

// The class the extension's key names. An empty value names none: using it
// would put the description and command under the root itself.
bool read_class(std::u16string_view extension, std::u16string& class_name) {
    std::u16string value;
    // For extension "wav" this reads the default value of HKEY_CLASSES_ROOT\.wav; on a failed read
    // class_name keeps what the caller gave.
    if (!os::read_registry_string(kClassesRoot + u"." + std::u16string(extension), u"", value)) return false;
    if (value.empty()) return false;
    class_name = value;
    return true;
}

}  // namespace

bool read_file_association(std::u16string_view extension, std::u16string& command, std::u16string& icon) {
    std::u16string class_name;
    if (!read_class(extension, class_name)) return false;
    if (!os::read_registry_string(command_key(class_name), u"", command)) return false;
    os::read_registry_string(icon_key(class_name), u"", icon);
    return true;
}

bool write_file_association(std::u16string_view extension, std::u16string_view class_name,
                            std::u16string_view description, std::u16string_view command,
                            std::u16string_view icon) {
    // used keeps the given class only when the extension names none, so an existing class keeps
    // its other keys and only its description, command and icon change.
    std::u16string used(class_name);
    if (!read_class(extension, used))
        os::write_registry_string(kClassesRoot + u"." + std::u16string(extension), u"", class_name);
    if (!os::write_registry_string(class_key(used), u"", description)) return false;
    // Written verbatim: another program's command given back may hold switches
    // and separators that path-macro expansion would rewrite.
    if (!os::write_registry_string(command_key(used), u"", command)) return false;
    return os::write_registry_string(icon_key(used), u"", icon);
}

void apply_file_association(bool ticked, std::u16string_view extension, std::u16string_view class_name,
                            std::u16string_view description, std::u16string_view command,
                            std::u16string_view icon, std::u16string& saved_command,
                            std::u16string& saved_icon) {
    std::u16string found_command;
    std::u16string found_icon;
    const bool found = read_file_association(extension, found_command, found_icon);
    if (ticked) {
        // Writes only on a difference, so re-applying a tick that already holds does not overwrite
        // saved_command with the program's own command.
        if (!found || found_command != command || found_icon != icon) {
            write_file_association(extension, class_name, description, command, icon);
            // With nothing registered before, found_command is empty here; the line below then
            // stores the program's own command, so a later give-back writes that command rather
            // than nothing.
            saved_command = found_command;
            saved_icon = found_icon;
        }
        // Also when the type already was the program's but nothing was saved (a
        // release wrote the program's own command back): the tick must last.
        if (saved_command.empty()) saved_command = command;
    } else if (!saved_command.empty()) {
        // A type never taken has an empty saved command and is left alone; giving back goes
        // through the same class lookup as taking over.
        write_file_association(extension, class_name, description, saved_command, saved_icon);
        saved_command.clear();
        saved_icon.clear();
    }
}

void apply_file_associations(AppSettings& settings, bool wav, bool mp3, bool m3u, bool ogg, bool wma) {
    // The macro sits inside the quotes: the result is a quote, the full path, a quote, a blank and
    // %1.
    const std::u16string command = u"\"" + os::expand_path_macros(u"%app_full_name%\" %1");
    const std::u16string icon = os::expand_path_macros(u"%app_full_name%,-0");
    // The references into settings let each entry update its own two saved fields in place.
    struct Type {
        bool ticked;
        const char16_t* extension;
        const char16_t* class_name;
        const char16_t* description;
        std::u16string& saved_command;
        std::u16string& saved_icon;
    };
    const Type types[] = {
        {wav, u"wav", u"wavfile", u"Voice Recording", settings.associate_wav_cmd, settings.associate_wav_icon},
        {mp3, u"mp3", u"mp3sound", u"MP3 sound", settings.associate_mp3_cmd, settings.associate_mp3_icon},
        {m3u, u"m3u", u"m3ulists", u"M3U lists", settings.associate_m3u_cmd, settings.associate_m3u_icon},
        {ogg, u"ogg", u"oggfiles", u"Ogg Vorbis sound", settings.associate_ogg_cmd, settings.associate_ogg_icon},
        {wma, u"wma", u"wmafiles", u"Windows Media Audio file", settings.associate_wma_cmd,
         settings.associate_wma_icon},
    };
    // Each type is handled on its own; a failed write for one does not stop the others.
    for (const Type& type : types)
        apply_file_association(type.ticked, type.extension, type.class_name, type.description, command, icon,
                               type.saved_command, type.saved_icon);
}
