/*
 * Lays out the tab strip from the browser's models and keeps its pills in step with them. Changes
 * to the tabs, the active tab, the edit or the strip's width lead to layout(), which reckons the
 * widths through TabBarMetrics, hands them to the row and then calls realise() to make the pills
 * near the view. A scroll runs realise() alone, and a swipe between spaces runs previews() alone.
 * The row, the new-space card and the preview of a neighbouring space share area_, where
 * previews() sets their heights.
 */
#include "strip/TabBar.h"

#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollermotion.h>

#include "browser/Browser.h"
#include "browser/gestures/BrowserSwipe.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Soon.h"
#include "core/UrlBits.h"
#include "pages/Tab.h"
#include "strip/DragReorder.h"
#include "strip/IconButton.h"
#include "strip/DeferredRemoval.h"
#include "strip/NavigationButtons.h"
#include "strip/NewSpaceCard.h"
#include "strip/SpaceDot.h"
#include "strip/StripStyle.h"
#include "strip/Symbols.h"
#include "strip/TabPill.h"
#include "strip/TabWidgets.h"

namespace tolva {

TabBar::TabBar(Browser& browser) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2), browser_(browser) {
  StripStyle::install();
  add_css_class("tolva-strip");
  set_size_request(-1, static_cast<int>(TabBarMetrics::height));
  set_hexpand(true);
  // The box puts its spacing of 2 after this band, which makes up the full leading width.
  lead_.set_size_request(static_cast<int>(TabBarMetrics::leading) - 2, -1);
  append(lead_);
  dot_ = Gtk::make_managed<SpaceDot>(browser);
  append(*dot_);
  scroller_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
  scroller_.set_child(row_);
  scroller_.set_has_frame(false);
  // A scroll brings other tabs into view: their pills are made as they come.
  scroller_.get_hadjustment()->signal_value_changed().connect(sigc::mem_fun(*this, &TabBar::realiseSoon));
  scroller_.get_hadjustment()->signal_changed().connect(sigc::mem_fun(*this, &TabBar::realiseSoon));
  row_.set_valign(Gtk::Align::CENTER);
  area_.set_overflow(Gtk::Overflow::HIDDEN);
  area_.put(scroller_, 0, 0);
  area_.put(preview_, 0, 0);
  preview_.set_can_target(false);
  preview_.set_size_request(-1, static_cast<int>(TabBarMetrics::height));
  preview_.set_visible(false);
  append(area_);
  plus_.add_css_class("tolva-plus");
  plus_.set_has_frame(false);
  plus_.set_icon_name(Symbols::iconName("plus"));
  plus_.set_valign(Gtk::Align::CENTER);
  plus_.signal_clicked().connect([this] { browser_.newTab(); });
  // The button is made transparent rather than hidden so that it keeps its place and nothing
  // shifts when the pointer comes. Opacity alone would still let it take clicks, hence the second
  // call.
  plus_.set_opacity(0);
  plus_.set_can_target(false);
  append(plus_);
  spacer_.set_hexpand(true);
  append(spacer_);
  DragReorder::keepPresses(kept_);
  append(kept_);
  DragReorder::keepPresses(trailing_);
  navigationButtons_ = Gtk::make_managed<NavigationButtons>(browser.tabList);
  navigationButtons_->set_margin_end(8);
  extensionPlace_.set_margin_end(4);
  trailing_.append(extensionPlace_);
  trailing_.append(*navigationButtons_);
  bookmarksDoor_ = Gtk::make_managed<IconButton>("bookmark", false, tr("Bookmarks"), [this] {
    browser_.panels.toggle(PanelsModel::Panel::bookmarks);
  });
  trailing_.append(*bookmarksDoor_);
  trailing_.set_margin_end(static_cast<int>(TabBarMetrics::trailing));
  trailing_.set_valign(Gtk::Align::CENTER);
  append(trailing_);
  // The popover hangs from the list itself (a popover must leave its parent before the parent goes) and
  // points at the button.
  bookmarks_.set_parent(*this);
  // Either this or the destructor takes the popover off, whichever comes first; the parent check
  // keeps it from happening twice.
  signal_destroy().connect([this] {
    if (bookmarks_.get_parent()) bookmarks_.unparent();
  });
  bookmarks_.set_position(Gtk::PositionType::BOTTOM);
  // A click outside or Escape closes the popover without passing through the panels model, so the
  // model is told here.
  bookmarks_.signal_closed().connect([this] {
    browser_.panels.close(PanelsModel::Panel::bookmarks);
  });

  // The new-tab button shows only while the pointer is over the strip.
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_enter().connect([this](double, double) {
    nearby_ = true;
    plus_.set_opacity(1);
    plus_.set_can_target(true);
  });
  motion->signal_leave().connect([this] {
    nearby_ = false;
    plus_.set_opacity(0);
    plus_.set_can_target(false);
  });
  add_controller(motion);
  browser.swipe().attach(*this);
  acceptDrops(*this, browser);

  auto again = [this](const auto&) { sync(); };
  watch_.push_back(browser.tabList.tabs.changed.connect(again));
  watch_.push_back(browser.tabList.activeID.changed.connect(again));
  watch_.push_back(browser.tabList.editingTab.changed.connect(again));
  watch_.push_back(browser.spacesModel.makingSpace.changed.connect(again));
  // A swipe only shifts what is already laid out, so it skips the full layout.
  watch_.push_back(browser.spacesModel.spaceSwipe.changed.connect([this](const double&) { previews(); }));
  watch_.push_back(browser.panels.bookmarksOpen.changed.connect([this](const bool& open) {
    if (open) {
      double x = 0, y = 0;
      // The button moves as the strip changes width, so its place is taken at each opening, in the
      // strip's coordinates because the strip is the popover's parent.
      bookmarksDoor_->translate_coordinates(*this, 0, 0, x, y);
      bookmarks_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), bookmarksDoor_->get_width(),
                                                bookmarksDoor_->get_height()));
      bookmarks_.popup();
    }
    else
      bookmarks_.popdown();
  }));
  watch_.push_back(browser.prefs().usesSpaces.changed.connect([this](const bool&) {
    // track_obj drops the call if the strip is gone by the time it would run.
    Soon::run(sigc::track_obj([this] { sync(); }, *this));
  }));
  sync();
}

TabBar::~TabBar() {
  // These handlers capture the strip without tracking it, so a model that lives on would call into
  // a dead object.
  for (auto& c : watch_) c.disconnect();
  if (bookmarks_.get_parent()) bookmarks_.unparent();
}

// The handlers keep bare pointers to the list and the browser. The list owns the controller, but
// the browser must outlive the list.
void TabBar::acceptDrops(Gtk::Widget& list, Browser& browser) {
  auto target = Gtk::DropTarget::create(Glib::Value<Glib::ustring>::value_type(), Gdk::DragAction::COPY);
  Gtk::Widget* w = &list;
  target->signal_enter().connect(
      [w](double, double) {
        w->add_css_class("landing");
        return Gdk::DragAction::COPY;
      },
      false);
  target->signal_leave().connect([w] { w->remove_css_class("landing"); });
  Browser* b = &browser;
  target->signal_drop().connect(
      [w, b](const Glib::ValueBase& value, double, double) {
        w->remove_css_class("landing");
        if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
        const char* raw = g_value_get_string(value.gobj());
        std::string text = raw ? raw : "";
        // A URI list carries one address per line; a plain text is typed text.
        auto line = text.substr(0, text.find_first_of("\r\n"));
        Browser::Dropped item;
        item.kind = UrlBits::absolute(line) ? Browser::Dropped::Kind::url : Browser::Dropped::Kind::text;
        item.value = item.kind == Browser::Dropped::Kind::url ? line : text;
        return b->openDropped({item});
      },
      false);
  list.add_controller(target);
}

// Built anew at each call, so it reflects the present preference and button widths. The width is 0
// until the size watch first reports one, and the constructor's own layout runs with that.
TabBarMetrics TabBar::metrics() const {
  TabBarMetrics m;
  m.width = width_;
  m.usesSpaces = browser_.prefs().usesSpaces.get();
  m.doors = doors();
  return m;
}

double TabBar::doors() const {
  // Measured rather than read off its allocation: the group's buttons (extensions come and go) change its
  // width before it is next laid out, and the tabs must make room for it in that same layout.
  int min = 0, natural = 0, ignored = 0;
  // A size of -1 asks for the width with no limit on the height; both baselines go to the same
  // unused variable.
  trailing_.measure(Gtk::Orientation::HORIZONTAL, -1, min, natural, ignored, ignored);
  return natural;
}

bool TabBar::cardShown() const { return browser_.prefs().usesSpaces.get() && browser_.spacesModel.makingSpace(); }

int TabBar::currentIndex() const { return browser_.spacesModel.spacePosition(); }

void TabBar::sync() { layout(); }

// Gives one width per tab in the model's order, pills made or not. An edited tab takes the edit
// width even if it is pinned. A reckoned 143.7 becomes 143.
std::vector<double> TabBar::extents(const TabBarMetrics& m) const {
  const auto& tabs = browser_.tabList.tabs();
  int p = browser_.tabList.pinned(), n = static_cast<int>(tabs.size());
  const double pill = m.pillWidth(p, n);
  const auto& editing = browser_.tabList.editingTab();
  std::vector<double> out;
  out.reserve(tabs.size());
  // As the pill's face reckons it (whole points, as a size request takes them).
  for (const auto& tab : tabs) {
    const bool edited = editing && *editing == tab->id();
    const double width = edited ? m.editedWidth() : tab->pin() ? TabBarMetrics::pinned : pill;
    out.push_back(static_cast<int>(width));
  }
  return out;
}

// The adjustment can change while the scroller is being laid out, which is no time to add or
// remove its children, so the work is put off.
void TabBar::realiseSoon() {
  pills_.soon(*this, [this] { realise(); });
}

// Reads the slots of the row, so after a change of tabs or widths setExtents() must come first, as
// it does in layout().
void TabBar::realise() {
  const auto& tabs = browser_.tabList.tabs();
  auto m = metrics();
  const double pill = m.pillWidth(browser_.tabList.pinned(), static_cast<int>(tabs.size()));
  // Pills for the tabs in view and a view's width either side, so a scroll finds its pills made.
  auto adjustment = scroller_.get_hadjustment();
  // Before the first allocation the page size is 0, so a generous one stands in: a room of 900
  // gives 1600, a room of 2200 gives 2200.
  const double page = adjustment->get_page_size() > 0 ? adjustment->get_page_size() : std::max(m.room(), 1600.0);
  TabWidgets::Ask ask;
  ask.near = row_.slots().near(adjustment->get_value(), page, 400);
  ask.active = browser_.tabList.activeID();
  ask.editing = browser_.tabList.editingTab();
  // A pill made by a scroll doesn't pass through layout(), so it gets its widths here. The 112
  // must match the one in layout() and previews().
  ask.make = [this, pill, room = m.width - 112](const std::shared_ptr<Tab>& tab) {
    TabPill* made = makePill(tab);
    made->setWidths(pill, room);
    return made;
  };
  ask.mark = [](Gtk::Widget& made, bool live) { static_cast<TabPill&>(made).setLive(live); };
  auto kept = pills_.keep(tabs, ask);
  // Order the row as the model orders the tabs.
  row_.order(kept.order);
  row_.setLive(kept.live);
}

TabPill* TabBar::makePill(const std::shared_ptr<Tab>& tab) {
  Browser* b = &browser_;
  // The callbacks hold the tab weakly so that they don't keep a closed one alive; once it is gone,
  // closing and moving do nothing and the index reads 0.
  std::weak_ptr<Tab> weak = tab;
  auto* pill = Gtk::make_managed<TabPill>(browser_, browser_.prefs(), tab,
                                          [b, weak] {
                                            if (auto t = weak.lock()) b->close(*t);
                                          },
                                          false);
  row_.append(*pill);
  DragReorder::attach(*pill, DragReorder::Params{
                             [this, weak] {
                               auto t = weak.lock();
                               return t ? browser_.tabList.indexOf(*t) : 0;
                             },
                             [this] { return static_cast<int>(browser_.tabList.tabs().size()); },
                             [this, weak] {
                               auto t = weak.lock();
                               auto m = metrics();
                               return m.step(t && t->pin(), browser_.tabList.pinned(), static_cast<int>(browser_.tabList.tabs().size()));
                             },
                             false,
                             [this, weak](int to) {
                               if (auto t = weak.lock()) browser_.tabList.move(*t, to);
                             },
                             pills_.follower(row_, *pill, weak)});
  return pill;
}

// The order matters: extents before realise(), which works from them, and the card before
// previews(), which moves whichever of card and row is present.
void TabBar::layout() {
  auto m = metrics();
  // Remembered so that the watch on the trailing group lays out again only when its natural width
  // really differs.
  doors_ = m.doors;
  bool spaces = m.usesSpaces;
  dot_->set_visible(spaces);
  int p = browser_.tabList.pinned(), n = static_cast<int>(browser_.tabList.tabs().size());
  double pill = m.pillWidth(p, n);
  // Three cases: empty with no edit or an edited tab that can't be found, otherwise whether the
  // edited tab is pinned. contentWidth() gets a null pointer for the empty case.
  std::optional<bool> editedPinned;
  if (browser_.tabList.editingTab())
    if (auto t = browser_.tabWithID(*browser_.tabList.editingTab())) editedPinned = t->pin().has_value();
  bool edited = editedPinned.value_or(false);
  double content = m.contentWidth(p, n, editedPinned ? &edited : nullptr);
  bool card = cardShown();
  double area = m.tabArea(content, card);
  kept_.set_size_request(static_cast<int>(m.keptBand()), -1);
  row_.setExtents(extents(m));
  realise();
  // Pills that were there before this pass still have the old widths; realise() sets only those it
  // makes.
  for (auto& [id, made] : pills_.all()) static_cast<TabPill*>(made)->setWidths(pill, m.width - 112);
  area_.set_size_request(static_cast<int>(area), static_cast<int>(TabBarMetrics::height));
  // The scroller is as wide as its pills until the room runs out: content of 700 in a room of 900
  // gives 700, content of 1200 gives 900.
  scroller_.set_size_request(static_cast<int>(std::min(content, m.room())), static_cast<int>(TabBarMetrics::height));
  // Never the row's own width: pills a little wider than reckoned scroll rather than push the buttons out.
  scroller_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
  if (card && !card_) {
    card_ = Gtk::make_managed<NewSpaceCard>(browser_, true);
    card_->set_size_request(-1, static_cast<int>(TabBarMetrics::height));
    area_.put(*card_, 0, 0);
  } else if (!card && card_) {
    // The card is managed, so removing it from its parent destroys it, and the pointer must be
    // cleared with it.
    area_.remove(*card_);
    card_ = nullptr;
  }
  scroller_.set_visible(!card);
  // Keep the selected pill in view once the row overflows.
  if (m.overflows(content) && browser_.tabList.activeID()) {
    const std::string id = *browser_.tabList.activeID();
    if (pills_.all().count(id)) {
      // By the id, not the pill: the tab may close, and its pill go, before the idle turn.
      Glib::signal_idle().connect_once(sigc::track_obj([this, id] {
        auto found = pills_.all().find(id);
        if (found == pills_.all().end()) return;
        Gtk::Widget* live = found->second;
        double x = 0, y = 0;
        if (!live->translate_coordinates(row_, 0, 0, x, y)) return;
        auto adj = scroller_.get_hadjustment();
        double left = adj->get_value(), page = adj->get_page_size();
        // Scrolls just far enough to show the whole pill: with the view at 300 and a page of 500,
        // a pill at 780 that is 100 wide ends at 880, past 800, so the value becomes 380.
        if (x < left) adj->set_value(x);
        else if (x + live->get_width() > left + page) adj->set_value(x + live->get_width() - page);
      }, *this));
    }
  }
  previews();
}

// Runs at every step of a swipe and builds the neighbour's pills afresh each time, so nothing may
// hold on to a preview pill between calls.
void TabBar::previews() {
  double s = browser_.spacesModel.spaceSwipe();
  Gtk::Widget* current = card_ ? static_cast<Gtk::Widget*>(card_) : &scroller_;
  area_.move(*current, 0, s);
  for (auto* p : previewPills_) preview_.remove(*p);
  previewPills_.clear();
  int i = currentIndex(), n = static_cast<int>(browser_.spacesModel.spaces().size());
  // With three spaces and the second current, a swipe of 30 shows index 0 and one of -30 shows
  // index 2. From the last space a negative swipe gives 3, which is past the end.
  int shown = s > 0 && i >= 1 ? i - 1 : s < 0 && i < n ? i + 1 : -1;
  // The neighbouring space slides in above or below; past the last space there is the card, shown
  // here as an empty row.
  if (shown < 0 || shown >= n) {
    preview_.set_visible(false);
    return;
  }
  const auto& space = browser_.spacesModel.spaces()[static_cast<std::size_t>(shown)];
  Browser::TabList tabs;
  std::optional<std::string> active;
  // The current space's tabs are in the live list and the others' in the parked ones; a space
  // found in neither gives an empty row.
  if (space.id == browser_.spacesModel.spaceID()) {
    tabs = browser_.tabList.tabs();
    active = browser_.tabList.activeID();
  } else if (auto it = browser_.spaces.parked.find(space.id); it != browser_.spaces.parked.end()) {
    tabs = it->second.tabs;
    active = it->second.active;
  }
  auto m = metrics();
  int p = 0;
  // The counts are those of the space being shown, so its pills get the width they would have with
  // that space current.
  for (const auto& t : tabs) p += t->pin() ? 1 : 0;
  double pill = m.pillWidth(p, static_cast<int>(tabs.size()));
  // Only the pills that show: the row is cut at the strip's room.
  double reach = 0;
  for (const auto& t : tabs) {
    // Tested before adding, so the pill that crosses the edge is still made: with a room of 500
    // and steps of 200, three pills are made and the loop stops at 600.
    if (reach > m.room()) break;
    reach += (t->pin() ? TabBarMetrics::pinned : pill) + TabBarMetrics::spacing;
    auto* previewPill = Gtk::make_managed<TabPill>(browser_, browser_.prefs(), t, nullptr, true);
    previewPill->setWidths(pill, m.width - 112);
    previewPill->setLive(active && *active == t->id());
    preview_.append(*previewPill);
    previewPills_.push_back(previewPill);
  }
  preview_.set_visible(true);
  // The preview touches the edge of the moving row: at a height of 52, a swipe of 20 puts it at
  // -32, ending where the row begins, and one of -20 puts it at 32, where the row ends.
  area_.move(preview_, 0, s > 0 ? s - TabBarMetrics::height : s + TabBarMetrics::height);
}

}  // namespace tolva
