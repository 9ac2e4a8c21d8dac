// The program's start-up: one running copy (a later launch hands its command line to
// it), the Document, the main skin chosen for the screen, the language, the main
// window run modally until it closes, and the tear-down in a fixed order. The
// process's interface thread.
#pragma once

#include <string>

#include "skinner/application.h"

class MainForm;

// The command line as the handheld handed it over: the arguments after the program's
// name joined by single blanks (UTF-8 converted), empty without arguments.
std::u16string join_command_line(int argc, const char* const* argv);

// The command line with a relative file path made absolute against the working
// folder; keywords ("AppRunAtTime", "-hide"), absolute paths and addresses as given.
std::u16string with_absolute_path(const std::u16string& command_line);

// What start-up does with its own command line on the freshly built, hidden main
// window: "AppRunAtTime" runs the due scheduled recording and shows the window;
// "-hide" leaves it hidden; other text is a file to select and play (when the
// explorer lists it) or a playlist to open and play, and the window shows whether
// or not it plays; empty text only
// shows the window. Both keywords are
// compared whole and with case.
void act_on_command_line(MainForm& form, const std::u16string& command_line);

// Runs the program with the joined command line. Returns the process's exit code: 0,
// also when a running copy took the command line; 1 when no skin could be loaded
// (after its message) or the screen could not be opened.
int run_tolvane(os::InstanceHandle instance, const std::u16string& command_line);
