/*
 * Shows the model's downloads as rows in a scrolling card, or a card with a line of text when
 * there are none, above a foot with a summary. The constructor lays out these fixed places once;
 * rebuild() then empties and refills them each time the model signals a change, with makeRow()
 * building one line. Presses call the model and leave the display to the next rebuild. Since a
 * rebuild destroys the row and foot buttons, their actions are put off until the click has
 * finished.
 */
#include "panels/DownloadsPanel.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "panels/PlateHead.h"
#include "panels/RowLabel.h"

namespace tolva {
namespace {

// extraClass may be null for a plain button. The action is a slot, so one made with track_obj does
// nothing if its object dies before the deferred call runs.
Gtk::Button* quick(const std::string& title, const char* extraClass, sigc::slot<void()> action) {
  auto* b = Gtk::make_managed<Gtk::Button>(title);
  b->add_css_class("quick");
  if (extraClass) b->add_css_class(extraClass);
  // Acting may rebuild the rows and so destroy this button: let the click finish first.
  b->signal_clicked().connect([action = std::move(action)] { Soon::run(action); });
  return b;
}

}  // namespace

DownloadsPanel::DownloadsPanel(std::unique_ptr<DownloadsPanelModel> model, std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), model_(std::move(model)), close_(std::move(close)) {
  add_css_class("downloads-panel");
  add_css_class("tolva-plate");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_size_request(560, -1);

  // The title is shown as written in every language.
  auto* head = Gtk::make_managed<PlateHead>("Downloads", [this] {
    if (close_) close_();
  });
  append(*head);

  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroll_.set_max_content_height(420);
  scroll_.set_propagate_natural_height(true);
  rows_.add_css_class("card");
  rows_.add_css_class("tolva-card");
  rows_.set_margin_bottom(2);
  scroll_.set_child(rows_);
  append(scroll_);

  emptyCard_.add_css_class("card");
  emptyCard_.add_css_class("tolva-card");
  empty_.add_css_class("nothing");
  empty_.set_margin_top(18);
  empty_.set_margin_bottom(18);
  emptyCard_.append(empty_);
  append(emptyCard_);

  foot_.set_margin_bottom(18);
  append(foot_);
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(head), static_cast<Gtk::Widget*>(&scroll_),
                            static_cast<Gtk::Widget*>(&emptyCard_), static_cast<Gtk::Widget*>(&foot_)}) {
    part->set_margin_start(22);
    part->set_margin_end(22);
  }

  // mem_fun on a sigc::trackable disconnects itself when the panel goes, so no connection is kept.
  // The first fill is made by hand, since connecting calls nothing.
  model_->changed.connect(sigc::mem_fun(*this, &DownloadsPanel::rebuild));
  rebuild();
}

Gtk::Widget* DownloadsPanel::makeRow(const DownloadsPanelModel::Row& line) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  row->add_css_class("download-row");
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(9);
  row->set_margin_bottom(9);
  // Faded only when neither running nor present, so a download still under way keeps its normal
  // look whatever present says.
  const bool faded = !line.running && !line.present;
  if (faded) row->add_css_class("missing");

  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name(faded ? "dialog-question-symbolic" : "text-x-generic-symbolic");
  symbol->set_size_request(18, -1);
  if (faded) symbol->add_css_class("dim-label");
  row->append(*symbol);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_hexpand(true);
  auto* name = rowLabel(line.name, "row-title");
  name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);  // the extension stays visible
  if (faded) name->add_css_class("dim-label");
  texts->append(*name);
  if (line.running) {
    auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
    bar->set_fraction(line.progress);
    texts->append(*bar);
  }
  texts->append(*rowLabel(line.detail, "row-detail"));
  row->append(*texts);

  // Only a row with a kept record gets buttons and answers clicks; the record is copied into the
  // callbacks, which run after this call has ended.
  if (line.keep) {
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    buttons->set_margin_start(8);
    const DownloadRecord keep = *line.keep;
    auto reveal = sigc::track_obj([this, keep] { model_->showInFolder(keep); }, *this);
    auto forget = sigc::track_obj([this, keep] { model_->remove(keep); }, *this);
    if (line.showsInFolder) buttons->append(*quick(tr("Show in Folder"), nullptr, reveal));
    if (line.removable) buttons->append(*quick(tr("Remove"), "destructive", forget));
    buttons->set_visible(false);
    row->append(*buttons);

    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect([row, buttons](double, double) {
      row->add_css_class("hover");
      buttons->set_visible(true);
    });
    hover->signal_leave().connect([row, buttons] {
      row->remove_css_class("hover");
      buttons->set_visible(false);
    });
    row->add_controller(hover);

    auto click = Gtk::GestureClick::create();
    // The gesture is captured as a bare pointer: a RefPtr to it inside its own handler would be a
    // cycle that keeps it alive for good.
    click->signal_released().connect([this, keep, click = click.get()](int, double x, double y) {
      // Clicks on the row's buttons are theirs.
      Gtk::Widget* row = click->get_widget();
      if (Gtk::Widget* hit = row ? row->pick(x, y) : nullptr) {
        // Climbs from the widget under the pointer to the row. From the label inside Remove the
        // second step meets the button and the click is dropped here; from the file name no button
        // is met and the download opens.
        for (Gtk::Widget* w = hit; w && w != row; w = w->get_parent())
          if (dynamic_cast<Gtk::Button*>(w)) return;
      }
      model_->open(keep);
    });
    row->add_controller(click);
  }
  return row;
}

void DownloadsPanel::rebuild() {
  while (auto* child = rows_.get_first_child()) rows_.remove(*child);
  // Does two jobs: it leaves out the separator before the first row, so three rows get two, and if
  // still true after the loop it means there were no rows, which picks between the list and the
  // empty card.
  bool first = true;
  for (const auto& line : model_->rows()) {
    if (!first) {
      auto* rule = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
      rule->set_margin_start(14);
      rows_.append(*rule);
    }
    first = false;
    rows_.append(*makeRow(line));
  }
  scroll_.set_visible(!first);
  emptyCard_.set_visible(first);
  empty_.set_text(model_->emptyText());

  while (auto* child = foot_.get_first_child()) foot_.remove(*child);
  auto* text = rowLabel(model_->footText(), "row-detail");
  text->set_hexpand(true);
  foot_.append(*text);
  if (model_->offersClear()) {
    auto* clear = Gtk::make_managed<Gtk::Button>(tr("Clear list"));
    clear->add_css_class("pill");
    // Deferred because clearing may rebuild the foot and destroy this button during its own click;
    // the tracking drops the call if the panel is gone by then.
    clear->signal_clicked().connect(
        [this] { Soon::run(sigc::track_obj([this] { model_->clearList(); }, *this)); });
    foot_.append(*clear);
  }
}

}  // namespace tolva
