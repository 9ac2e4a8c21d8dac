// The settings dialog's result, merged into the live settings. The dialog edits a
// copy while its nested loop runs, and commands keep running in that loop (a link
// command that shows a folder, a scheduled start, a hardware button), each changing
// the Document's own record. Saving the dialog's copy as it stands would undo them,
// so only the fields the dialog changed are carried over. Interface thread.
#pragma once

struct AppSettings;

// Copies into `target` every field that the dialog's pages edit and whose value in
// `after` (the copy when the dialog closed) differs from `before` (the copy when it
// opened); every other field of `target` stays as it is.
void merge_dialog_settings(const AppSettings& before, const AppSettings& after, AppSettings& target);
