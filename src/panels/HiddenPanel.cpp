/*
 * Lists the elements hidden on the current site, with buttons to restore one, restore all or start
 * hiding. The constructor builds the frame once; rebuild() then empties and refills the rows and
 * the foot from the curtain's veils, first at the end of construction and again whenever the
 * curtain signals a change. Entering a row peeks its element on the page, and a single controller
 * on the whole panel ends the peek. Button actions are put off through Soon, since a change they
 * cause can lead back to rebuild(), which removes the clicked button.
 */
#include "panels/HiddenPanel.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

#include "browser/HiddenElements.h"
#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "panels/PlateHead.h"
#include "panels/RowLabel.h"
#include "shield/HiddenElementStore.h"

namespace tolva {
namespace {

// The action is a sigc::slot so that one made with track_obj turns empty when its panel is
// destroyed; a call still waiting in Soon then does nothing.
Gtk::Button* pill(const std::string& title, bool filled, sigc::slot<void()> action) {
  auto* b = Gtk::make_managed<Gtk::Button>(title);
  b->add_css_class("quick");
  if (filled) b->add_css_class("suggested-action");
  // Acting may close this panel and so destroy the button: let the click finish first.
  b->signal_clicked().connect([action = std::move(action)] { Soon::run(action); });
  return b;
}

}  // namespace

HiddenPanel::HiddenPanel(HiddenElements& hidden, std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10), hidden_(hidden), close_(std::move(close)) {
  add_css_class("hidden-panel");
  add_css_class("tolva-plate");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_size_request(380, -1);

  auto host = hidden_.currentHost();
  auto* head = Gtk::make_managed<PlateHead>(host ? *host : tr("This page"), [this] {
    if (close_) close_();
  });
  append(*head);

  caption_.set_text(tr("Hidden on this site — point at one to show it on the page"));
  caption_.add_css_class("tolva-caption");
  caption_.set_xalign(0);
  // Wrapped at the panel's width: a longer language would widen the panel.
  caption_.set_wrap(true);
  caption_.set_max_width_chars(1);
  append(caption_);
  // The scroller is as tall as its rows up to 320 pixels and scrolls beyond that: 200 pixels of
  // rows take 200, 900 pixels take 320. It never scrolls sideways, so long labels have to be
  // ellipsized.
  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroll_.set_max_content_height(320);
  scroll_.set_propagate_natural_height(true);
  rows_.add_css_class("card");
  rows_.add_css_class("tolva-card");
  rows_.set_margin_bottom(2);
  scroll_.set_child(rows_);
  append(scroll_);

  emptyCard_.add_css_class("card");
  emptyCard_.add_css_class("tolva-card");
  empty_.set_text(tr("Nothing is hidden here."));
  empty_.add_css_class("nothing");
  empty_.set_margin_top(18);
  empty_.set_margin_bottom(18);
  emptyCard_.append(empty_);
  append(emptyCard_);

  foot_.set_margin_bottom(18);
  append(foot_);
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(head), static_cast<Gtk::Widget*>(&caption_),
                            static_cast<Gtk::Widget*>(&scroll_), static_cast<Gtk::Widget*>(&emptyCard_),
                            static_cast<Gtk::Widget*>(&foot_)}) {
    part->set_margin_start(22);
    part->set_margin_end(22);
  }

  // Leaving the panel hides again what a line showed.
  auto leave = Gtk::EventControllerMotion::create();
  leave->signal_leave().connect(sigc::track_obj([this] { hidden_.unpeekVeil(); }, *this));
  add_controller(leave);

  // Tracked on the panel, so the connection ends with it and a later change cannot call rebuild()
  // on a destroyed object.
  hidden_.curtain().changed.connect(sigc::track_obj([this] { rebuild(); }, *this));
  rebuild();
}

void HiddenPanel::rebuild() {
  while (auto* child = rows_.get_first_child()) rows_.remove(*child);
  while (auto* child = foot_.get_first_child()) foot_.remove(*child);
  auto host = hidden_.currentHost();
  auto veils = hidden_.curtain().veils(host);
  // The caption and list show exactly when the empty card does not, so one of the two forms is
  // always on screen.
  caption_.set_visible(!veils.empty());
  scroll_.set_visible(!veils.empty());
  emptyCard_.set_visible(veils.empty());
  bool first = true;
  for (const auto& veil : veils) {
    // The rule goes before a row, not after it, so none trails the last one: three rows get two
    // rules.
    if (!first) {
      auto* rule = Gtk::make_managed<Gtk::Separator>();
      rule->set_margin_start(14);
      rows_.append(*rule);
    }
    first = false;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->add_css_class("hidden-row");
    row->set_margin_start(14);
    row->set_margin_end(14);
    row->set_margin_top(9);
    row->set_margin_bottom(9);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    auto* label = rowLabel(veil.label, "row-title");
    label->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*label);
    if (veil.note && !veil.note->empty()) {
      auto* note = rowLabel(*veil.note, "row-detail");
      note->set_ellipsize(Pango::EllipsizeMode::END);
      texts->append(*note);
    }
    row->append(*texts);
    // The handlers below outlive this loop and its local list of veils, so they hold their own
    // copy of the selector.
    const std::string selector = veil.selector;
    auto* restore = pill(tr("Restore"), false,
                         sigc::track_obj([this, selector] { hidden_.restoreVeil(selector); }, *this));
    // Hidden by opacity rather than visibility: the button keeps its room, so the texts do not
    // shift when the pointer enters the row.
    restore->set_opacity(0);
    row->append(*restore);
    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect(sigc::track_obj(
        [this, row, restore, selector](double, double) {
          row->add_css_class("hover");
          restore->set_opacity(1);
          hidden_.peekVeil(selector);
        },
        *this));
    // Only the row's look is reset here. The peek is left to the panel's own leave controller, so
    // crossing from one row to the next does not end it in between.
    hover->signal_leave().connect([row, restore] {
      row->remove_css_class("hover");
      restore->set_opacity(0);
    });
    row->add_controller(hover);
    rows_.append(*row);
  }
  foot_.append(*pill(tr("Hide something…"), true, sigc::track_obj([this] { hidden_.toggleVeil(); }, *this)));
  if (!veils.empty())
    foot_.append(*pill(tr("Restore all"), false, sigc::track_obj([this] { hidden_.unveilAll(); }, *this)));
}

}  // namespace tolva
