// The progress of a file operation in the skinned form "FileProgress": a title, a
// message, the name of the file being worked on, the fraction of that file and of
// the whole operation, and a Cancel button.
//
// Its owner shows and hides it, sets its texts and values and reads the cancelled
// flag; it never runs modally. Taps reach it only while the owner dispatches the
// pending messages (skinner::process_pending_messages). A tap on Cancel sets the
// flag for good; the form stays open until its owner hides it. Interface thread only.
#pragma once

#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/progress.h"
#include "skinner/form.h"

class FileProgressForm : public skinner::Form {
  public:
    // The skin form "FileProgress", owned by `parent` (may be null).
    FileProgressForm(skinner::Form* parent, skinner::Properties* properties);
    ~FileProgressForm() override;

    // A click on btnCancel sets the cancelled flag; other clicks are ignored.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

    bool is_cancelled() const { return cancelled; }

    skinner::ControlFrame frmFileName;
    skinner::ControlFrame frmCaption;
    skinner::ControlFrame frmMessage;
    skinner::ControlProgress pbProgressFile;
    skinner::ControlProgress pbProgressTotal;
    skinner::ControlButton btnCancel;

  private:
    bool cancelled = false;
};
