/*
 * Keeps one tab's row in step with the tab by rebuilding its child widgets when something they
 * show has changed. The constructor ties the tab's signals, the browser's editing state and the
 * pointer gestures to refresh(), which gathers what the row would show into a Built value and
 * stops if that equals the last one. Otherwise it empties the row and builds either the address
 * field or the icon, markers, title and end controls. Selection and the reading fill stay outside
 * this: setLive() asks for a redraw, and snapshot_vfunc() paints the fill.
 */
#include "strip/SideRow.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "browser/Browser.h"
#include "core/Preferences.h"
#include "core/UrlBits.h"
#include "pages/Tab.h"
#include "strip/PillFace.h"
#include "strip/RowTitle.h"
#include "strip/Speaker.h"
#include "controls/Spinner.h"
#include "strip/Symbols.h"
#include "strip/TabAddressField.h"
#include "strip/TabGestures.h"
#include "strip/TabMenu.h"

namespace tolva {

SideRow::SideRow(Browser& browser, Preferences& prefs, std::shared_ptr<Tab> tab, std::function<void()> close,
                 bool preview)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), browser_(browser), prefs_(prefs), tab_(std::move(tab)),
      close_(std::move(close)) {
  add_css_class("tolva-row");
  set_size_request(-1, 28);
  set_hexpand(true);
  // The popover is a child of the row but not part of its content, so it is unparented by hand:
  // when the row is destroyed, or in the destructor if it still has a parent then.
  menu_.set_parent(*this);
  signal_destroy().connect(sigc::track_obj([this] {
    if (menu_.get_parent()) menu_.unparent();
  }, *this));
  auto again = [this](const auto&) { refresh(); };
  for (auto* s : {&tab_->loading.changed, &tab_->noisy.changed, &tab_->muted.changed})
    watch_.push_back(s->connect(again));
  watch_.push_back(tab_->title.changed.connect(again));
  reading_.set(tab_->reading(), false);
  watch_.push_back(tab_->reading.changed.connect([this](const double& fraction) { reading_.set(fraction, true); }));
  // No child depends on this preference, so a redraw is enough and nothing is rebuilt.
  watch_.push_back(prefs_.showsReading.changed.connect([this](const bool&) { queue_draw(); }));
  watch_.push_back(tab_->address.changed.connect(again));
  watch_.push_back(tab_->icon.changed.connect(again));
  watch_.push_back(tab_->name.changed.connect(again));
  watch_.push_back(browser_.tabList.editingTab.changed.connect(again));
  // A refused entry shakes only the one being edited.
  watch_.push_back(browser_.address.refusals.changed.connect([this](const int&) {
    if (!(browser_.tabList.editingTab() && *browser_.tabList.editingTab() == tab_->id())) return;
    // Adding a class that is already set changes nothing, so it comes off now and goes back on
    // from an idle call, which lets a second refusal shake the row again. track_obj drops that
    // call if the row is gone by then.
    remove_css_class("tolva-shaking");
    Glib::signal_idle().connect_once(sigc::track_obj([this] { add_css_class("tolva-shaking"); }, *this));
  }));
  // A preview gets no gestures, so hovering_ stays false and it shows no close button.
  if (preview) {
    set_can_target(false);
  } else {
    TabGestures gestures;
    gestures.hover = [this](bool inside) {
      hovering_ = inside;
      refresh();
    };
    // The first click selects the tab; a click once it is live opens its address, unless this tab
    // is being edited already.
    gestures.primary = [this](int) {
      if (live_) {
        if (!(browser_.tabList.editingTab() && *browser_.tabList.editingTab() == tab_->id())) browser_.tabEditing.editTabAddress(*tab_);
      } else {
        browser_.tabList.select(*tab_);
      }
    };
    gestures.close = [this] {
      if (close_) close_();
    };
    gestures.menu = [this](double x, double y) { TabMenu::popup(menu_, *this, x, y, browser_, tab_, close_); };
    // The gate can hold rebuilds back while the pointer is down; when it answers true, the refresh
    // that was put off runs here.
    gestures.pressing = [this](bool held) {
      if (gate_.pressing(held)) refresh();
    };
    TabGestures::attach(*this, std::move(gestures));
  }
  refresh();
}

// The handlers capture this, while the tab, preferences and browser they are connected to can
// outlive the row.
SideRow::~SideRow() {
  for (auto& c : watch_) c.disconnect();
  if (menu_.get_parent()) menu_.unparent();
}

bool SideRow::shows() const { return live_ && prefs_.showsReading.get(); }

// The fill is drawn before the children, so icon and title lie over it.
void SideRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  reading_.draw(snapshot, shows());
  Gtk::Box::snapshot_vfunc(snapshot);
}

void SideRow::setLive(bool live) {
  if (live_ == live) return;
  live_ = live;
  queue_draw();
  if (live) add_css_class("live");
  else remove_css_class("live");
}

void SideRow::refresh() {
  bool editing = browser_.tabList.editingTab() && *browser_.tabList.editingTab() == tab_->id();
  // Rebuilding now would throw away the field with whatever has been typed in it.
  if (editing && field_) return;
  // Returning before built_ is updated keeps the difference visible to the next refresh.
  if (gate_.waits()) return;
  const auto host = tab_->address() ? UrlBits::host(*tab_->address()) : std::string();
  const std::string pageTitle = tab_->name() && !tab_->name()->empty() ? *tab_->name() : tab_->title();
  const std::string letter =
      PillFace::tileLetter(pageTitle, host.empty() ? std::nullopt : std::optional<std::string>(host));
  // The icon is compared by address, so a new icon object counts as a change even if it looks the
  // same. Anything the code below reads to choose a child belongs in this value, or a change to it
  // would not reach the row.
  Built built{editing, tab_->loading(), tab_->noisy(), tab_->muted(), prefs_.glyph.get() == Glyph::icons,
              tab_->isBlank(), hovering_, tab_->bench(), tab_->isPrivate(), tab_->shownTitle(), letter,
              tab_->icon().get()};
  if (built_ && *built_ == built) return;
  built_ = built;
  for (auto* child = get_first_child(); child;) {
    auto* next = child->get_next_sibling();
    // The menu shares the child list with the content and must survive the rebuild. The next
    // sibling is fetched before the removal, since a removed child no longer has one.
    if (child != &menu_) remove(*child);
    child = next;
  }
  field_ = nullptr;
  set_margin_start(0);
  if (editing) {
    auto* field = Gtk::make_managed<TabAddressField>(browser_);
    field->set_margin_start(10);
    field->set_margin_end(10);
    field_ = field;
    append(*field);
    return;
  }
  // Loading wins over sound: a tab that is both loading and noisy has an end slot, but it holds
  // the ring and not the speaker.
  bool showsSpeaker = !tab_->loading() && (tab_->noisy() || tab_->muted());
  bool end = endSlot(editing, tab_->loading(), tab_->noisy(), tab_->muted());
  bool icons = prefs_.glyph.get() == Glyph::icons;
  auto* lead = Gtk::make_managed<Gtk::Box>();
  lead->set_size_request(2, -1);
  append(*lead);
  if (icons && !tab_->isBlank()) {
    Gtk::Widget* mark;
    if (tab_->icon()) {
      auto* image = Gtk::make_managed<Gtk::Image>(tab_->icon());
      image->set_pixel_size(15);
      mark = image;
    } else {
      mark = Gtk::make_managed<Gtk::Label>(letter);
    }
    mark->set_size_request(16, 16);
    append(*mark);
  }
  for (auto [on, symbol] : {std::pair{tab_->bench(), "flask"}, std::pair{tab_->isPrivate(), "eye.slash"}}) {
    if (!on) continue;
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(Symbols::iconName(symbol));
    image->set_pixel_size(9);
    image->add_css_class("tolva-marker");
    append(*image);
  }
  auto* title = Gtk::make_managed<RowTitle>(tab_->shownTitle());
  auto makeClose = [this] {
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->add_css_class("tolva-close");
    close->set_has_frame(false);
    close->set_icon_name(Symbols::iconName("xmark"));
    close->set_size_request(15, 15);
    close->signal_clicked().connect([this] {
      if (hovering_ && close_) close_();
    });
    return close;
  };
  if (hovering_ && !end) {
    // Nothing at the row's end: the title keeps the whole width and fades out under the close button,
    // which stands where the end slot would.
    auto* place = Gtk::make_managed<Gtk::Overlay>();
    place->set_hexpand(true);
    title->set_margin_end(3);
    title->setFading(true);
    place->set_child(*title);
    auto* close = makeClose();
    close->set_halign(Gtk::Align::END);
    close->set_valign(Gtk::Align::CENTER);
    place->add_overlay(*close);
    place->set_margin_end(7);
    append(*place);
    return;
  }
  append(*title);
  auto* tail = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  tail->set_margin_end(7);
  // Under the pointer the ring gives way to the close button, while the speaker stays beside it. A
  // loading tab thus shows the ring, then just the close button on hover; a muted one shows the
  // speaker, then speaker and close button.
  if (end && (showsSpeaker || !hovering_)) {
    Gtk::Widget* slot = tab_->loading() ? static_cast<Gtk::Widget*>(Gtk::make_managed<Spinner>(10))
                                        : Gtk::make_managed<Speaker>(tab_);
    if (hovering_) slot->set_margin_end(8);
    tail->append(*slot);
  }
  if (hovering_) tail->append(*makeClose());
  if (tail->get_first_child()) append(*tail);
  else title->set_margin_end(10);  // nothing at the end: the row's own trailing padding
}

}  // namespace tolva
