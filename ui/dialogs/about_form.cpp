/*
 * Provides the About form's version and product texts. The form opens the maker's page only after
 * the address read from the registry passes is_web_address.
 */
#include "ui/dialogs/about_form.h"

#include "app/app_helpers.h"
#include "base/log.h"
#include "base/registry.h"
#include "platform/browser.h"
#include "platform/lower_case.h"
#include "skinner/properties.h"

std::u16string get_program_version() {
    return u"1.6";
}

std::u16string get_maker_web_address() {
    std::u16string address;
    (void)os::read_registry_string(u"HKEY_CURRENT_USER\\Software\\Brask", u"AboutUrl", address);
    return address;
}

bool is_web_address(std::u16string_view address) {
    for (char16_t c : address)
        if (c < 0x20 || c == 0x7F) return false;
    for (std::u16string_view scheme : {std::u16string_view(u"http://"), std::u16string_view(u"https://")}) {
        // The address must be longer than the scheme, so at least one character follows the
        // scheme.
        if (address.size() <= scheme.size()) continue;
        bool same = true;
        for (size_t i = 0; i < scheme.size() && same; ++i) same = platform::to_lower(address[i]) == scheme[i];
        if (same) return true;
    }
    return false;
}

AboutForm::AboutForm(skinner::Form* parent, skinner::Properties* properties_, std::u16string_view form_name)
    : Form(parent, properties_, form_name, nullptr),
      frmMessage(this, u"frmMessage"),
      frmProduct(this, u"frmProduct"),
      frmCopyright(this, u"frmCopyright"),
      btnLink(this, u"btnLink") {
    frmProduct.set_text(replace_all(properties->translate(u"RegisterProductName"), u"%version%",
                                    get_program_version()));
}

AboutForm::~AboutForm() = default;

void AboutForm::exec() {
    run();
}

void AboutForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (!sender) return;
    if (sender->get_name() == u"btnOk") {
        close();
    } else if (sender == &btnLink) {
        // The address is a setting anyone may edit: only a web address reaches the
        // browser, so it cannot make xdg-open open a local file or program.
        const std::u16string address = get_maker_web_address();
        if (!is_web_address(address)) {
            os::get_log() << "about: no web address to open\n";
            return;
        }
        std::string why;
        // why receives the reason the browser could not be started, and it is only logged.
        if (!platform::open_browser(address, &why)) os::get_log() << "about: browser: " << why.c_str() << "\n";
    }
}
