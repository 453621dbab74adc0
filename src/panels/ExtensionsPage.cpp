/*
 * Shows the installed extensions as rows with their actions, together with cards for adding one
 * from the store or from a folder, a switch for private tabs and the reason the last folder was
 * refused. Presses go to the model, and the page follows its announcements: later() gathers them
 * into one idle pass that runs showAddButton(), showList() and showRefusal(). Each of these
 * compares the model with what is shown and leaves unchanged widgets alone, so hover and selected
 * text survive. The private switch goes round the model and is tied to the preference directly.
 */
#include "panels/ExtensionsPage.h"

#include <gdkmm/frameclock.h>
#include <gdkmm/texture.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>

#include "controls/ControlsStyle.h"
#include "controls/DisplayStyle.h"
#include "controls/Pill.h"
#include "controls/SettingLine.h"
#include "controls/Spinner.h"
#include "controls/Switch.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Soon.h"

namespace tolva {

namespace {

const char* const css = R"css(
.extension-row { border-radius: 8px; transition: background-color 140ms ease-out; }
.extension-row.hovered { background-color: @tolva_wash; }
button.control-pill.extension-action { font-size: 11pt; padding: 3px 9px; }
button.control-pill.extension-action.danger { color: alpha(#ff3b30, 0.75); }
)css";

Gtk::Box* card() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  box->add_css_class("tolva-card");
  box->add_css_class("settings-card");
  return box;
}

Gtk::Widget* rule() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->add_css_class("tolva-rule");
  line->set_size_request(-1, 1);
  line->set_margin_start(14);
  return line;
}

Gtk::Label* text(const std::string& value, const char* css) {
  auto* label = Gtk::make_managed<Gtk::Label>(value);
  label->set_xalign(0);
  label->add_css_class(css);
  return label;
}

// The extension's own icon when it can be read, the puzzle piece otherwise.
Gtk::Image* iconFor(const std::filesystem::path& file) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_pixel_size(22);
  image->set_size_request(22, 22);
  if (!file.empty()) {
    try {
      // Throws when the file is missing or is no readable image; the error is swallowed and the
      // same Image goes on to get the themed icon below.
      image->set(Gdk::Texture::create_from_filename(file.string()));
      return image;
    } catch (const Glib::Error&) {
    }
  }
  image->set_from_icon_name("application-x-addon-symbolic");
  image->add_css_class("tolva-soft");
  return image;
}

}  // namespace

// The cards are built before the two signals are connected, so no announcement finds the add
// button or the switch missing. Both handlers are lambdas with a bare this, kept as connections
// for the destructor to cut.
ExtensionsPage::ExtensionsPage(std::unique_ptr<ExtensionsPageModel> model, Preferences& prefs)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18), model_(std::move(model)), prefs_(prefs) {
  ControlsStyle::install();
  DisplayStyle::install(css, DisplayStyle::overPalette);
  add_css_class("extensions-page");
  // Why the last folder was refused comes first, where the person looks for it.
  refusalPlace_.add_css_class("tolva-card");
  refusalPlace_.add_css_class("settings-card");
  refusalPlace_.add_css_class("extensions-refusal");
  append(refusalPlace_);
  showRefusal();
  append(*storeCard());
  append(*privateCard());
  auto* listCard = card();
  listCard->add_css_class("extensions-list");
  listCard->append(list_);
  append(*listCard);
  append(*unpackedCard());
  showList();
  changed_ = model_->changed().connect([this] { later(); });
  privateWatch_ = prefs_.extensionsInPrivate.changed.connect([this](const bool& on) {
    // A flip of the switch itself comes back here with on equal to its state and stops; only a
    // change made elsewhere moves it.
    if (privateSwitch_ && privateSwitch_->on() != on) privateSwitch_->setOn(on);
  });
}

// The idle pass and the frame clock may still be waiting to call their lambdas, and the model's
// and the preference's signals hold a bare this as well, so all four are cut before the members
// go.
ExtensionsPage::~ExtensionsPage() {
  changed_.disconnect();
  pending_.disconnect();
  privateWatch_.disconnect();
  refusalRelayout_.disconnect();
}

// The manager announces inside the press that changed it: the rows are redrawn once it has returned.
void ExtensionsPage::later() {
  // One pass serves the announcements made before it runs: three in a row queue a single redraw.
  // Returning false ends the idle source, which frees pending_ for the next one.
  if (pending_.connected()) return;
  pending_ = Glib::signal_idle().connect(
      [this] {
        showAddButton();
        showList();
        showRefusal();
        return false;
      },
      Soon::priority);
}

Gtk::Widget* ExtensionsPage::storeCard() {
  auto* box = card();
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  inner->set_margin_start(14);
  inner->set_margin_end(14);
  inner->set_margin_top(14);
  inner->set_margin_bottom(14);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* heading = text(tr("Add from the Chrome Web Store"), "setting-line-title");
  heading->set_hexpand(true);
  top->append(*heading);
  auto* open = Gtk::make_managed<Pill>(tr("Open the Store"), false, [this] { model_->openStore(); });
  open->add_css_class("extensions-open-store");
  top->append(*open);
  inner->append(*top);

  auto* linkRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  link_.add_css_class("tolva-hunt");
  link_.add_css_class("extensions-link");
  link_.set_placeholder_text(tr("Paste a link to an extension, or its id"));
  link_.set_hexpand(true);
  link_.signal_changed().connect([this] { showAddButton(); });
  link_.signal_activate().connect([this] { submit(); });
  linkRow->append(link_);
  linkRow->append(addPlace_);
  inner->append(*linkRow);
  auto* hint = text(tr("Or find it in the store and press Add to Tolva on its page."), "setting-line-detail");
  hint->set_wrap(true);
  inner->append(*hint);
  box->append(*inner);
  busyShown_ = !model_->busy();  // so the first showing builds the button
  showAddButton();
  return box;
}

// Swaps button and spinner only when busy differs from busyShown_; otherwise each keystroke would
// build a new button. Sensitivity is judged at every call outside busy, since the text may have
// changed.
void ExtensionsPage::showAddButton() {
  const bool busy = model_->busy();
  if (busy != busyShown_) {
    busyShown_ = busy;
    while (auto* child = addPlace_.get_first_child()) addPlace_.remove(*child);
    if (busy) {
      auto* ring = Gtk::make_managed<Spinner>(12);
      addPlace_.append(*ring);
    } else {
      auto* add = Gtk::make_managed<Pill>(tr("Add"), true, [this] { submit(); });
      add->add_css_class("extensions-add");
      addPlace_.append(*add);
    }
  }
  if (auto* add = addPlace_.get_first_child(); add && !busy) add->set_sensitive(ExtensionsPageModel::canAdd(link_.get_text()));
}

void ExtensionsPage::submit() {
  // The text is cleared only when the model takes it, so a refused link stays to be corrected.
  // Clearing fires the entry's changed signal, and showAddButton() judges the button anew.
  if (model_->submit(link_.get_text())) link_.set_text("");
}

Gtk::Widget* ExtensionsPage::privateCard() {
  auto* box = card();
  privateSwitch_ = Gtk::make_managed<Switch>(prefs_.extensionsInPrivate.get());
  privateSwitch_->flipped.connect([this](bool on) { prefs_.extensionsInPrivate.set(on); });
  auto* line = Gtk::make_managed<SettingLine>(
      tr("Allow on private tabs"), tr("Off by default - a private tab keeps nothing, extensions included"),
      privateSwitch_);
  line->add_css_class("settings-row");
  box->append(*line);
  return box;
}

Gtk::Widget* ExtensionsPage::unpackedCard() {
  auto* box = card();
  auto* choose = Gtk::make_managed<Pill>(tr("Choose…"), false, [this] { model_->chooseUnpacked(); });
  auto* line = Gtk::make_managed<SettingLine>(
      tr("Load an unpacked extension"),
      tr("A folder with a manifest.json — your own, or one exported from another browser. Reload picks up "
         "what you've changed in it since."),
      choose);
  line->add_css_class("settings-row");
  box->append(*line);
  return box;
}

// Why the last folder was refused, where it can be read at leisure (the notice that told it is gone in
// moments) and copied.
void ExtensionsPage::showRefusal() {
  auto refusal = model_->refusal();
  // Stops when the same refusal is already on show, so that selected text is not lost, or when
  // there is none and the card is already hidden. On a first call without a refusal both values
  // are empty but the card is still visible, as widgets are by default, so the code goes on and
  // hides it.
  if (refusal == refusalShown_ && (refusal || !refusalPlace_.get_visible())) return;
  refusalShown_ = refusal;
  while (auto* child = refusalPlace_.get_first_child()) refusalPlace_.remove(*child);
  refusalPlace_.set_visible(refusal.has_value());
  if (!refusal) return;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(10);
  row->set_margin_bottom(10);
  auto* sign = Gtk::make_managed<Gtk::Image>();
  sign->set_from_icon_name("dialog-warning-symbolic");
  sign->set_valign(Gtk::Align::START);
  sign->add_css_class("extensions-refusal-sign");
  row->append(*sign);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_hexpand(true);
  auto* title = text(refusal->title, "setting-line-title");
  title->add_css_class("extensions-refusal-title");
  title->set_tooltip_text(refusal->folder);
  title->set_wrap(true);
  title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  texts->append(*title);
  auto* reason = text(refusal->reason, "setting-line-detail");
  reason->add_css_class("extensions-refusal-reason");
  reason->set_wrap(true);
  reason->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  reason->set_selectable(true);
  texts->append(*reason);
  row->append(*texts);
  auto* dismiss = Gtk::make_managed<Pill>(tr("Dismiss"), false, [this] {
    // Dismissing can lead to a redraw that removes this button, so it waits until the press has
    // returned.
    Soon::run(sigc::track_obj([this] { model_->dismissRefusal(); }, *this));
  });
  dismiss->add_css_class("extension-action");
  dismiss->add_css_class("extensions-refusal-dismiss");
  dismiss->set_valign(Gtk::Align::START);
  row->append(*dismiss);
  refusalPlace_.append(*row);
  // Added to the open page, the card keeps the height it was measured at before its buttons and labels
  // took their style (a reason one line high); measured again at the end of the frame's layout, before
  // anything is drawn, it holds every line of its reason.
  refusalRelayout_.disconnect();
  // The clock is null until the card is realized, as during the constructor, and then there is no
  // layout to repeat.
  if (auto clock = refusalPlace_.get_frame_clock())
    refusalRelayout_ = clock->signal_layout().connect([this] {
      refusalRelayout_.disconnect();
      refusalPlace_.queue_resize();
    });
}

void ExtensionsPage::showList() {
  const auto rows = model_->rows();
  // The in-place path needs the same ids in the same order: a, b becoming b, a is a full rebuild.
  // Empty lists are kept out of it, or a first call with no extensions would match the empty rows_
  // and the line saying so would not be shown.
  bool sameIds = rows.size() == rows_.size() && !rows.empty();
  for (std::size_t i = 0; sameIds && i < rows.size(); ++i) sameIds = rows[i].id == rows_[i].id;
  if (sameIds) {
    // In place: a row under the pointer keeps its hover and its buttons stay where they were.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      RowView& view = rows_[i];
      if (rows[i] == view.shown) continue;
      // Only these four fields shape the buttons. A change of status alone leaves them as they are
      // rather than replacing one under the pointer.
      const bool actionsChanged = rows[i].pinTitle != view.shown.pinTitle ||
                                  rows[i].newTabTitle != view.shown.newTabTitle ||
                                  rows[i].reload != view.shown.reload || rows[i].options != view.shown.options;
      view.shown = rows[i];
      view.status->set_text(rows[i].status);
      view.status->set_tooltip_text(rows[i].source);
      view.toggle->setOn(rows[i].enabled);
      // The box that holds the buttons is refilled, not replaced, so it keeps the visibility the
      // hover gave it.
      if (actionsChanged) fillActions(view);
    }
    return;
  }
  while (auto* child = list_.get_first_child()) list_.remove(*child);
  // The views hold bare pointers to the widgets just removed, so they must go with them.
  rows_.clear();
  if (rows.empty()) {
    auto* nothing = text(tr("No extensions yet."), "tolva-soft");
    nothing->add_css_class("extensions-nothing");
    nothing->set_margin_start(14);
    nothing->set_margin_top(14);
    nothing->set_margin_bottom(14);
    list_.append(*nothing);
    return;
  }
  // Sized before the loop so that rows_[i] describes rows[i], the pairing the in-place path relies
  // on later.
  rows_.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) list_.append(*rule());
    list_.append(*makeRow(rows[i], rows_[i]));
  }
}

// Builds one row and records in view the widgets that showList() and fillActions() change later.
// view.shown is set early because fillActions() reads its data from there, not from row.
Gtk::Widget* ExtensionsPage::makeRow(const ExtensionsPageModel::Row& row, RowView& view) {
  view.id = row.id;
  view.shown = row;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  box->add_css_class("extension-row");
  box->set_name(row.id);
  box->set_margin_start(14);
  box->set_margin_end(14);
  box->set_margin_top(10);
  box->set_margin_bottom(10);
  view.box = box;
  box->append(*iconFor(row.icon));

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_valign(Gtk::Align::CENTER);
  texts->set_hexpand(true);
  auto* name = text(row.name, "setting-line-title");
  name->add_css_class("extension-name");
  name->set_ellipsize(Pango::EllipsizeMode::END);
  texts->append(*name);
  view.status = text(row.status, "setting-line-detail");
  view.status->add_css_class("extension-status");
  view.status->set_ellipsize(Pango::EllipsizeMode::END);
  view.status->set_tooltip_text(row.source);
  texts->append(*view.status);
  box->append(*texts);

  view.actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  view.actions->add_css_class("extension-actions");
  view.actions->set_valign(Gtk::Align::CENTER);
  view.actions->set_visible(false);
  box->append(*view.actions);
  fillActions(view);

  view.toggle = Gtk::make_managed<Switch>(row.enabled);
  view.toggle->set_valign(Gtk::Align::CENTER);
  view.toggle->flipped.connect([this, id = row.id](bool on) { model_->setEnabled(id, on); });
  box->append(*view.toggle);

  // The actions show only while the pointer is over the row.
  auto hover = Gtk::EventControllerMotion::create();
  Gtk::Box* actions = view.actions;
  // Bare pointers are enough here: the controller belongs to box and actions is its child, so the
  // handlers go when they do.
  hover->signal_enter().connect([box, actions](double, double) {
    box->add_css_class("hovered");
    actions->set_visible(true);
  });
  hover->signal_leave().connect([box, actions] {
    box->remove_css_class("hovered");
    actions->set_visible(false);
  });
  box->add_controller(hover);
  return box;
}

// Rebuilds the buttons from view.shown, which must be up to date before the call. The pin button
// and Remove are always there, the other three depend on the row: with no new tab title and no
// reload, but with options, the result is pin, Options, Remove.
void ExtensionsPage::fillActions(RowView& view) {
  while (auto* child = view.actions->get_first_child()) view.actions->remove(*child);
  const auto& row = view.shown;
  // act and id are copied into the button because this helper and the references it captures end
  // with fillActions(). The tracking on the page drops a deferred call if the page is destroyed
  // before it runs.
  auto add = [&](const std::string& title, std::function<void(const std::string&)> act, bool danger = false) {
    auto* pill = Gtk::make_managed<Pill>(title, false, [this, act, id = row.id] {
      // Acted on after the press has returned: the row may be redrawn by what it does.
      Soon::run(sigc::track_obj([act, id] { act(id); }, *this));
    });
    pill->add_css_class("extension-action");
    if (danger) pill->add_css_class("danger");
    view.actions->append(*pill);
  };
  add(row.pinTitle, [this](const std::string& id) { model_->togglePin(id); });
  if (row.newTabTitle) add(*row.newTabTitle, [this](const std::string& id) { model_->toggleNewTab(id); });
  if (row.reload) add(tr("Reload"), [this](const std::string& id) { model_->reload(id); });
  if (row.options) add(tr("Options"), [this](const std::string& id) { model_->openOptions(id); });
  add(tr("Remove"), [this](const std::string& id) { model_->remove(id); }, true);
}

}  // namespace tolva
