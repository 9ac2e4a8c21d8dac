// The main form's construction, destruction and show.
#include "ui/main_form.h"

#include "app/complete_form.h"
#include "base/log.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "skinner/form_impl.h"
#include "skinner/properties.h"

namespace {

Document& document() {
    return *Document::instance();
}

// Order and separator of the soft-key bar's own items; the explorer's follow.
constexpr int32_t kFileItemOrder = 1;
constexpr int32_t kModeItemOrder = 2;
// 0.05 s, the form's 50 ms tick.
constexpr double kTickSeconds = 0.05;

}  // namespace

MainForm::MainForm(skinner::Properties* properties, std::u16string_view form_name)
    // The window is made hidden, without owner and not as a popup. The view part
    // registers before the panels, so this form hears each notification first.
    : Form(nullptr, new skinner::FormImpl(nullptr, false, false), properties, form_name, nullptr),
      explorer(this, u"PanelFileExplorer"),
      levels(this, u"PanelLevels"),
      equalizer(this, u"PanelEqualizer"),
      more_controls(this, u"PanelMoreControls"),
      btnNewMark(this, u"btnNewMark"),
      btnRewind(this, u"btnRewind"),
      btnForward(this, u"btnForward"),
      btnPlay(2, this, u"btnPlay"),
      btnRecord(2, this, u"btnRecord"),
      btnStop(this, u"btnStop"),
      pbOutput(this, u"pbOutput"),
      pbPosition(this, u"pbPosition"),
      btnMode(4, this, u"btnMode"),
      checkRec(this, u"checkRec"),
      checkPlay(this, u"checkPlay"),
      checkStereo(this, u"checkStereo"),
      frmSpeed(this, u"frmSpeed"),
      checkVAS(this, u"checkVAS"),
      frmInfo(this, u"frmInfo"),
      frmTitle(this, u"frmTitle"),
      Clock(this, u"Clock"),
      btnClockMode(this, u"btnClockMode"),
      MainMenu(this, u"MainMenu"),
      file_item(this, u"File", u"File", kFileItemOrder, u""),
      mode_item(this, u"Mode", u"", kModeItemOrder, u""),
      hardware_keys(this),
      power_manager(this) {
    Document& d = document();
    // The window stays hidden until show(true).
    set_visible(false);
    // Indicators only.
    checkVAS.set_enabled(false);
    frmSpeed.set_enabled(false);
    checkStereo.set_enabled(false);
    // The explorer is the panel shown at start; the other three stay hidden until show_panel picks
    // them.
    explorer.set_visible(true);
    levels.set_visible(false);
    equalizer.set_visible(false);
    more_controls.set_visible(false);
    const AppSettings& settings = d.get_settings();
    power_manager.set_idle_interval(settings.play_turn_off);
    hardware_keys.set_release_when_inactive(settings.unmap_when_inactive);
    // Kept so that the destructor can stop the same timer.
    timer_id = start_timer(kTickSeconds);
    apply_button_bindings(settings);
    // A stop with much audio queued shows its drain over this form.
    d.set_flush_form(run_complete_form);
    comm_start_default();
    using Handler = bool (MainForm::*)();
    // Row order is the link's command order: command id `id` runs kHandlers[id], so reordering
    // this table changes which request reaches which handler. The static_assert ties the table's
    // length to link_handlers' nine slots.
    static constexpr Handler kHandlers[] = {
        &MainForm::on_comm_play,   &MainForm::on_comm_record, &MainForm::on_comm_record_overwrite,
        &MainForm::on_comm_record_append, &MainForm::on_comm_record_insert, &MainForm::on_comm_pause,
        &MainForm::on_comm_stop,   &MainForm::on_comm_status, &MainForm::on_comm_skip,
    };
    static_assert(std::size(kHandlers) == std::tuple_size_v<decltype(link_handlers)>);
    for (int id = COMM_CMD_PLAY; id <= COMM_CMD_SKIP; ++id) {
        // link_handlers owns each delegate; the link is given only its raw pointer, which is why
        // the destructor unregisters before the array is destroyed.
        link_handlers[size_t(id)].reset(make_method_command_delegate(this, kHandlers[id]));
        comm_register_object(id, link_handlers[size_t(id)].get());
    }
    // The play mode's numeric value selects the item's image.
    mode_item.set_image(int32_t(d.get_play_mode()));
    // The separator after the Mode item divides the bar's own items from the explorer's, which
    // follow.
    mode_item.set_separator_after(true);
}

MainForm::~MainForm() {
    // First of all: a link message arriving while the members go must find no
    // handler that points into this form.
    for (int id = COMM_CMD_PLAY; id <= COMM_CMD_SKIP; ++id)
        (void)comm_unregister_object(id, link_handlers[size_t(id)].get());
    // The Document may already be gone at teardown, so it is checked here. Clearing the callback
    // keeps the Document from showing a drain over a destroyed form.
    if (Document* d = Document::instance()) d->set_flush_form(nullptr);
    stop_timer(timer_id);
}

void MainForm::reload_skin() {
    Form::reload_skin();
    (void)platform::set_window_text(get_hwnd(), properties->get_string(kind, name, name, u"Caption", name));
}

void MainForm::show(bool visible) {
    // Only a real change toggles visibility and notifies the views. Bringing to front and logging
    // run on every call, bringing to front only when showing.
    if (is_visible() != visible) {
        set_visible(visible);
        if (visible) document().notify_views(ViewUpdate());
    }
    if (visible) get_impl().bring_to_front_of_desktop();
    const skinner::Point size = get_window_size(), position = get_window_position();
    os::get_log() << u"Size =" << size.x << u" " << size.y << u"\n";
    os::get_log() << u"Position =" << position.x << u" " << position.y << u"\n";
}

void MainForm::apply_button_bindings(const AppSettings& settings) {
    // The hardware grabber's key count decides the loop. Extra settings entries are ignored, and
    // keys past the settings' list get an empty command.
    const size_t count = hardware_keys.get_keys().size();
    for (size_t i = 0; i < count; ++i)
        hardware_keys.set_key_command(int32_t(i), i < settings.buttons.size() ? settings.buttons[i] : std::u16string());
}
