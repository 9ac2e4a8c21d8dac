// The properties of one audio file, shown read-only: its name and, when a reader
// opens it, its format, duration, channels, sample rate, bit rate, bits per sample
// and size. The explorer's "Properties" command makes it with the settings skin
// and the form name "Properties", runs it and destroys it. Interface thread only.
#pragma once

#include <string>
#include <string_view>

#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/form.h"

class PropertiesForm : public skinner::Form {
  public:
    // Builds the form and fills it from the file at `path`. A file that does not
    // open as audio (or is no regular file) shows its name only; nothing is reported.
    PropertiesForm(skinner::Form* parent, skinner::Properties* properties, std::u16string_view form_name,
                   std::u16string_view path);
    ~PropertiesForm() override;

    // "btnOk" closes the form; other senders are ignored.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

  private:
    void fill(std::u16string_view path);

    // Destroyed in reverse order: the button first, then the frames.
    skinner::ControlFrame frmFileName;
    skinner::ControlFrame frmFormat;
    skinner::ControlFrame frmDuration;
    skinner::ControlFrame frmChannels;
    skinner::ControlFrame frmSampleRate;
    skinner::ControlFrame frmBitRate;
    skinner::ControlFrame frmBits;
    skinner::ControlFrame frmSize;
    skinner::ControlButton btnOk;
};
