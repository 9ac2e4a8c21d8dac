// The About form: the product text with the program's version, two texts of the
// skin, a button that opens the maker's web page in the browser, and an OK button
// that the skin declares (recognised by its name "btnOk"). Built on the settings
// skin store, run modally by the main window. Interface thread only.
#pragma once

#include <string>
#include <string_view>

#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/form.h"

// The program's version text, "1.6".
std::u16string get_program_version();

// The maker's web address: the value "AboutUrl" under
// "HKEY_CURRENT_USER\Software\Brask", empty when it is missing.
std::u16string get_maker_web_address();

// True for an address the browser may be started with: "http://" or "https://"
// (either case) followed by at least one character, and no control character.
bool is_web_address(std::u16string_view address);

class AboutForm : public skinner::Form {
  public:
    // The skin form `form_name` of the store, owned by `parent`; frmProduct shows
    // the translation of "RegisterProductName" with each "%version%" replaced by
    // the program's version.
    AboutForm(skinner::Form* parent, skinner::Properties* properties, std::u16string_view form_name);
    ~AboutForm() override;

    // Runs the form modally until it closes.
    void exec();

    // "btnOk" closes the form; btnLink starts the browser with the maker's web
    // address (only a web address; the form stays open); anything else: nothing.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

    const skinner::ControlFrame& get_product_frame() const { return frmProduct; }

  protected:
    skinner::ControlFrame frmMessage;
    skinner::ControlFrame frmProduct;
    skinner::ControlFrame frmCopyright;
    skinner::ControlButton btnLink;
};
