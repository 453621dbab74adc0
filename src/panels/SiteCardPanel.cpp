#include "panels/SiteCardPanel.h"

#include <algorithm>

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "browser/SiteCard.h"
#include "pages/Tab.h"
#include "panels/CertificateDialog.h"
#include "panels/SiteCardView.h"

namespace tolva {

namespace {

constexpr const char* fieldClass = "tolva-inplace";
constexpr int edge = 8;  // the card keeps this far inside the window

Gtk::Widget* mappedWithClass(Gtk::Widget& widget, const char* css) {
  if (!widget.get_mapped()) return nullptr;
  if (widget.has_css_class(css)) return &widget;
  for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
    if (auto* found = mappedWithClass(*child, css)) return found;
  return nullptr;
}

}  // namespace

SiteCardPanel::SiteCardPanel(Browser& browser, Gtk::Window& window) : browser_(browser), window_(window) {
  add_css_class("site-card-anchor");
  // Its rows' hover fills stay inside the rounded ground.
  set_overflow(Gtk::Overflow::HIDDEN);
  set_halign(Gtk::Align::START);
  set_valign(Gtk::Align::START);
  set_visible(false);

  // A press on the card may take the focus into it: the field gets it back, so typing goes on there.
  auto press = Gtk::GestureClick::create();
  press->set_button(0);
  press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  press->signal_released().connect([this](int, double, double) {
    Glib::signal_idle().connect_once(sigc::track_obj([this] {
      if (field_ && field_->get_mapped()) field_->grab_focus();
    }, *this));
  });
  add_controller(press);

  auto follow = [this](const auto&) { changed(); };
  auto& list = browser_.tabList;
  watch_.push_back(list.editingTab.changed.connect(follow));
  watch_.push_back(list.tabDraft.changed.connect(follow));
  watch_.push_back(list.renamingTab.changed.connect(follow));
  // Another application in front closes the card; the edit itself goes on.
  watch_.push_back(window_.property_is_active().signal_changed().connect([this] {
    if (!window_.is_active()) close();
  }));
}

SiteCardPanel::~SiteCardPanel() {
  for (auto& c : watch_) c.disconnect();
  attempt_.disconnect();
  fieldGone_.disconnect();
  if (tick_) remove_tick_callback(tick_);
}

bool SiteCardPanel::shownIn(Gtk::Widget& window) { return mappedWithClass(window, "tolva-site-card") != nullptr; }

void SiteCardPanel::changed() {
  auto& list = browser_.tabList;
  const auto& editing = list.editingTab();
  auto tab = editing ? list.tabWithID(*editing) : nullptr;
  if (!tab || list.renamingTab() || list.indexOf(*tab) < 0 || tab->isBlank()) {
    shownDraft_.reset();
    close();
    return;
  }
  if (shownDraft_) {
    // Up until the text first changes; restoring it does not bring the card back during this edit.
    if (list.tabDraft() != *shownDraft_) close();
    return;
  }
  shownDraft_ = list.tabDraft();
  tryOpen(tab->id(), 0);
}

void SiteCardPanel::tryOpen(const std::string& id, int attempt) {
  attempt_.disconnect();
  attempt_ = Glib::signal_timeout().connect(
      [this, id, attempt] {
        auto& list = browser_.tabList;
        if (!shownDraft_ || list.editingTab() != id || list.tabDraft() != *shownDraft_) return false;
        auto tab = list.tabWithID(id);
        if (!tab) return false;
        if (Gtk::Widget* found = field()) open(tab, *found);
        else if (attempt + 1 < attempts) tryOpen(id, attempt + 1);
        return false;
      },
      static_cast<unsigned>(retry * 1000));
}

// The field with the keyboard when it is an address field edited in place, else the one drawn.
Gtk::Widget* SiteCardPanel::field() const {
  for (Gtk::Widget* at = window_.get_focus(); at; at = at->get_parent())
    if (at->has_css_class(fieldClass) && at->get_mapped()) return at;
  return mappedWithClass(window_, fieldClass);
}

void SiteCardPanel::open(std::shared_ptr<Tab> tab, Gtk::Widget& field) {
  close();
  auto card = std::make_unique<SiteCard>(browser_, std::move(tab), false, [this] {
    close();
    browser_.tabList.endTabEdit();
  });
  Gtk::Window* window = &window_;
  card->showChain = [window](std::vector<Certificate> chain) { CertificateDialog::show(window, std::move(chain)); };
  view_ = Gtk::make_managed<SiteCardView>(std::move(card));
  append(*view_);
  field_ = &field;
  // The field goes when the edit ends or its tab list is rebuilt: the card goes with it.
  fieldGone_ = field.signal_unmap().connect([this] { close(); });
  place();
  set_visible(true);
  // The tab list may move the field (scrolling, a resize): the card follows it each frame it is shown.
  if (!tick_) tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return follow(); });
}

bool SiteCardPanel::follow() {
  if (!view_) {
    tick_ = 0;
    return false;
  }
  place();
  return true;
}

void SiteCardPanel::place() {
  auto* area = get_parent();
  if (!field_ || !view_ || !area) return;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(field_->gobj(), area->gobj(), &bounds)) return;
  // The card's own size: what it asks for less the margins that place it.
  int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
  const int besideX = get_margin_start() + get_margin_end(), besideY = get_margin_top() + get_margin_bottom();
  measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, naturalBaseline);
  const int wide = natural - besideX;
  measure(Gtk::Orientation::VERTICAL, natural, minimum, natural, baseline, naturalBaseline);
  const int high = natural - besideY;
  const int roomWide = area->get_width(), roomHigh = area->get_height();
  const int fieldTop = static_cast<int>(bounds.origin.y), fieldBottom = static_cast<int>(bounds.origin.y + bounds.size.height);
  // The card's left edge 12 px left of the field's, its top 12 px under the field, kept 8 px inside the
  // window; the right edge wins over the left. Without room under the field (tabs along the bottom) it
  // stands 12 px above it, so what is typed stays in view.
  int left = std::max(static_cast<int>(bounds.origin.x) - 12, edge);
  left = std::min(left, roomWide - wide - edge);
  int top = fieldBottom + 12;
  if (top + high > roomHigh - edge && fieldTop - 12 - high >= edge) top = fieldTop - 12 - high;
  top = std::min(top, roomHigh - high - edge);
  left = std::max(0, left);
  top = std::max(0, top);
  if (get_margin_start() != left) set_margin_start(left);
  if (get_margin_top() != top) set_margin_top(top);
}

void SiteCardPanel::close() {
  attempt_.disconnect();
  fieldGone_.disconnect();
  field_ = nullptr;
  if (!view_) return;
  set_visible(false);
  // The card may be closing from inside one of its own clicks: it goes after the event.
  SiteCardView* old = view_;
  view_ = nullptr;
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this, old] {
        if (old->get_parent() == this) remove(*old);
      },
      *this));
}

}  // namespace tolva
