/*
 * Fills the file properties dialog once, calling fill from the constructor. fill sets the name
 * first, then opens a play chain. With no chain or no reader it stops, leaving the other frames as
 * the skin defines them. The chain lives in a local unique_ptr, so it exists only while fill runs.
 */
#include "ui/properties_form.h"

#include <memory>

#include "app/app_helpers.h"
#include "audio/chain_factory.h"
#include "base/file_info.h"
#include "base/path.h"
#include "base/text.h"

namespace {

std::u16string decimal(int value) {
    std::u16string text;
    // Appends the number to an empty string and returns the result.
    return liba::wstring_append_int(text, value);
}

}  // namespace

PropertiesForm::PropertiesForm(skinner::Form* parent, skinner::Properties* properties,
                               std::u16string_view form_name, std::u16string_view path)
    : Form(parent, properties, form_name, nullptr),
      frmFileName(this, u"frmFileName"),
      frmFormat(this, u"frmFormat"),
      frmDuration(this, u"frmDuration"),
      frmChannels(this, u"frmChannels"),
      frmSampleRate(this, u"frmSampleRate"),
      frmBitRate(this, u"frmBitRate"),
      frmBits(this, u"frmBits"),
      frmSize(this, u"frmSize"),
      btnOk(this, u"btnOk") {
    fill(path);
}

PropertiesForm::~PropertiesForm() = default;

void PropertiesForm::fill(std::u16string_view path) {
    // The name is set before opening, so it shows even when the open fails.
    frmFileName.set_text(os::get_file_name(path));
    // Only a regular file opens (a FIFO or device is refused without blocking),
    // so anything else keeps the skin's texts.
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain(path);
    audio::FileReader* reader = chain ? chain->get_reader() : nullptr;
    if (!reader) return;
    // The size comes from the file system entry, not from the reader.
    frmSize.set_text(format_size(os::FileInfo(path).get_size()));
    frmFormat.set_text(chain->get_format_name());
    frmDuration.set_text(format_duration(reader->get_duration()));
    frmChannels.set_text(decimal(reader->get_channels()));
    frmSampleRate.set_text(decimal(reader->get_rate()));
    frmBitRate.set_text(decimal(reader->get_bitrate()));
    frmBits.set_text(decimal(reader->get_bits()));
}

void PropertiesForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (sender == &btnOk) close();
}
