/*
 * Connects the levels panel's sliders and switches to the Document and copies the Document's state
 * back onto them. A drag or tap writes one setting through the Document and then sends a default
 * ViewUpdate to the views. Controls are set from the Document's state only in on_document_changed.
 * Position or state updates refresh the slider values and the meter levels. Only state updates
 * change the check marks, the threshold slider's enabled flag and the meters' visibility.
 */
#include "ui/panel_levels.h"

PanelLevels::PanelLevels(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlPanel(parent, name_or_kind, mode),
      pbVAS(&panel_container, u"pbVAS"),
      pbInput(&panel_container, u"pbInput"),
      pbOutput(&panel_container, u"pbOutput"),
      pbVASLeft(&panel_container, u"pbVASLeft"),
      pbVASRight(&panel_container, u"pbVASRight"),
      pbInputLeft(&panel_container, u"pbInputLeft"),
      pbOutputLeft(&panel_container, u"pbOutputLeft"),
      pbInputRight(&panel_container, u"pbInputRight"),
      pbOutputRight(&panel_container, u"pbOutputRight"),
      chkVAS(&panel_container, u"chkVAS"),
      chkInput(&panel_container, u"chkInput"),
      chkOutput(&panel_container, u"chkOutput"),
      chkVASInd(&panel_container, u"chkVASInd"),
      chkInputInd(&panel_container, u"chkInputInd"),
      chkOutputInd(&panel_container, u"chkOutputInd") {
    // The indicator boxes are disabled, so they only show marks set in on_document_changed. This
    // file never sets the output switch or the output indicator again, so both stay unchecked.
    chkOutput.set_checked(false);
    chkOutput.set_enabled(false);
    chkVASInd.set_enabled(false);
    chkInputInd.set_enabled(false);
    chkOutputInd.set_enabled(false);
    chkOutputInd.set_checked(false);
}

PanelLevels::~PanelLevels() = default;

void PanelLevels::on_value_changed(skinner::Control* sender, double value) {
    Document* doc = Document::instance();
    if (sender == &pbVAS) {
        doc->set_vas_threshold(value);
    } else if (sender == &pbInput) {
        // The bounds are exclusive: a drag to 0.47 becomes 0.5, while 0.55 and 0.45 are kept as
        // they are.
        if (value > 0.45 && value < 0.55) value = 0.5;  // unity gain is easy to hit
        doc->set_input(value);
    } else if (sender == &pbOutput) {
        doc->set_volume(value);
    } else {
        // Senders not listed above return before the notification, so they trigger no update.
        return;
    }
    doc->notify_views(ViewUpdate());
}

void PanelLevels::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    Document* doc = Document::instance();
    // A checked box means off, so the enabled flag passed is the inverse of the box's state as
    // read here.
    if (sender == &chkVAS)
        doc->set_vas_enabled(!chkVAS.is_checked());
    else if (sender == &chkInput)
        doc->set_input_enabled(!chkInput.is_checked());
    else
        return;
    doc->notify_views(ViewUpdate());
}

void PanelLevels::on_document_changed(const ViewUpdate& update) {
    Document* doc = Document::instance();
    if (update.position || update.state) {
        const double threshold = doc->get_vas_threshold();
        pbVAS.set_value(threshold);
        pbInput.set_value(doc->get_input());
        pbOutput.set_value(doc->get_volume());
        // The VAS meters carry the threshold as their second value next to the live level.
        pbVASRight.set_second_value(threshold);
        pbVASLeft.set_second_value(threshold);
        // The recording meter measures one level for both channels.
        const double vas = doc->get_vas_level();
        pbVASLeft.set_value(vas);
        pbVASRight.set_value(vas);
        const double input = doc->get_input_level();
        pbInputLeft.set_value(input);
        pbInputRight.set_value(input);
        // Unlike the VAS and input meters, the output meters read a separate level per channel,
        // using index 0 for left and 1 for right.
        pbOutputLeft.set_value(doc->get_output_level(0));
        pbOutputRight.set_value(doc->get_output_level(1));
    }
    if (update.state) {
        const bool vas_on = doc->is_vas_enabled();
        const bool input_on = doc->is_input_enabled();
        const bool playing = doc->is_playing();
        // Indicators and switches both show the inverse of the enabled flags. A source that is
        // off, or output that is not playing, hides its pair of meters.
        chkVASInd.set_checked(!vas_on);
        chkInputInd.set_checked(!input_on);
        chkVAS.set_checked(!vas_on);
        chkInput.set_checked(!input_on);
        pbVAS.set_enabled(vas_on);
        pbVASLeft.set_visible(vas_on);
        pbInputLeft.set_visible(input_on);
        pbOutputLeft.set_visible(playing);
        pbVASRight.set_visible(vas_on);
        pbInputRight.set_visible(input_on);
        pbOutputRight.set_visible(playing);
    }
}
