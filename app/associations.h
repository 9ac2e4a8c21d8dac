// File-type associations: the program can make itself the opener of wav, mp3,
// m3u, ogg and wma files under HKEY_CLASSES_ROOT, remembering in the settings
// the open command and icon registered before, so that releasing a type puts
// them back. A type counts as the program's while its saved command is not
// empty. Here the keys live in the program's own registry file; the desktop is
// not told. UI thread.
#pragma once

#include <string>
#include <string_view>

struct AppSettings;

// The present association of the extension: the class its key names, then that
// class's open command and icon. False as soon as the class (a missing or empty
// value) or the command cannot be read; the icon is read last and a failure to
// read it leaves `icon` as it was.
bool read_file_association(std::u16string_view extension, std::u16string& command, std::u16string& icon);

// Registers one type: the class the extension key already names (else
// `class_name`, written there), its description, open command and icon, all
// written as given. True when description, command and icon were written.
bool write_file_association(std::u16string_view extension, std::u16string_view class_name,
                            std::u16string_view description, std::u16string_view command,
                            std::u16string_view icon);

// Takes one type over (ticked) or gives it back (not ticked). `command` and
// `icon` are the program's own; `saved_command` and `saved_icon` are the type's
// two settings fields, changed in place. Taking over saves what was registered
// before; giving back writes the saved texts back and empties them. A failed
// registry write is not reported.
void apply_file_association(bool ticked, std::u16string_view extension, std::u16string_view class_name,
                            std::u16string_view description, std::u16string_view command,
                            std::u16string_view icon, std::u16string& saved_command,
                            std::u16string& saved_icon);

// The five types in the order WAV, MP3, M3U, OGG, WMA, each with its flag and
// its two fields of `settings`. The program's command is its full path in
// quotes, a blank and %1; its icon is the path followed by ",-0". Does not save
// the settings.
void apply_file_associations(AppSettings& settings, bool wav, bool mp3, bool m3u, bool ogg, bool wma);
