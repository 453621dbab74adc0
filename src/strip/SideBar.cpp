/*
 * Builds the vertical tab bar: a grid of pinned tiles above a scrolling list of rows, with buttons
 * at the bottom and a resize handle on the trailing edge. Changes to the tabs, the active tab or
 * the settings lead to sync, which reuses or makes tiles, has realise make the rows near the view,
 * and ends in placePages. placePages sets the live page, or the new-space card, and its neighbour
 * side by side by the swipe's offset. A new selection is scrolled into view by reveal, which reads
 * the row slots realise has set.
 */
#include "strip/SideBar.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/windowhandle.h>

#include <algorithm>
#include <cmath>

#include "browser/Browser.h"
#include "browser/gestures/BrowserSwipe.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Soon.h"
#include "pages/Tab.h"
#include "strip/DragReorder.h"
#include "strip/IconButton.h"
#include "strip/DeferredRemoval.h"
#include "strip/NavigationButtons.h"
#include "strip/NewSpaceCard.h"
#include "strip/PinGrid.h"
#include "strip/PinSquare.h"
#include "strip/FaintRowButton.h"
#include "strip/SideRow.h"
#include "strip/SpaceDot.h"
#include "strip/StripStyle.h"
#include "strip/TabBar.h"
#include "strip/TabWidgets.h"

namespace tolva {

SideBar::SideBar(Browser& browser) : browser_(browser) {
  StripStyle::install();
  add_css_class("tolva-side");
  set_vexpand(true);
  set_hexpand(false);  // exactly its width, whatever its rows ask
  set_overflow(Gtk::Overflow::HIDDEN);
  auto& prefs = browser.prefs();

  top_.set_size_request(-1, static_cast<int>(SideBarMetrics::top));
  // The band of the window's buttons drags the window.
  auto* clear = Gtk::make_managed<Gtk::WindowHandle>();
  clear->set_size_request(72 + static_cast<int>(SideBarMetrics::padding), -1);
  top_.append(*clear);
  top_.append(*Gtk::make_managed<NavigationButtons>(browser.tabList));
  column_.append(top_);

  pages_.set_vexpand(true);
  // Cuts off the neighbouring page, which placePages sets partly outside the column during a
  // swipe.
  pages_.set_overflow(Gtk::Overflow::HIDDEN);
  pages_.put(live_, 0, 0);
  live_.set_margin_start(static_cast<int>(SideBarMetrics::padding));
  live_.set_margin_end(static_cast<int>(SideBarMetrics::padding));
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // Its height is requested by placePages, from the number of rows and the room left under the
  // grid.
  scroller_.set_vexpand(false);
  scroller_.set_child(list_);
  // A scroll brings other tabs into view: their rows are made as they come.
  scroller_.get_vadjustment()->signal_value_changed().connect(sigc::mem_fun(*this, &SideBar::realiseSoon));
  scroller_.get_vadjustment()->signal_changed().connect([this] {
    realiseSoon();
    // The first layout that lets the list scroll centres the selected row.
    if (!centred_) Soon::run(sigc::track_obj([this] { reveal(); }, *this));
  });
  list_.append(rows_);
  newTab_ = Gtk::make_managed<FaintRowButton>("plus", tr("New tab"), 28, [this] { browser_.newTab(); });
  newTab_->set_margin_top(2);
  list_.append(*newTab_);
  live_.append(scroller_);
  column_.append(pages_);
  auto* under = Gtk::make_managed<Gtk::Box>();
  under->set_size_request(-1, 36);
  column_.append(*under);
  set_child(column_);

  bottom_.set_valign(Gtk::Align::END);
  bottom_.set_margin_start(10);
  bottom_.set_margin_end(10);
  bottom_.set_margin_bottom(10);
  dot_ = Gtk::make_managed<SpaceDot>(browser);
  bottom_.append(*dot_);
  bottom_.append(extensionPlace_);
  bookmarksDoor_ = Gtk::make_managed<IconButton>("bookmark", false, tr("Bookmarks"),
                                           [this] { browser_.panels.toggle(PanelsModel::Panel::bookmarks); });
  bottom_.append(*bookmarksDoor_);
  // The popover hangs from the list itself (a popover must leave its parent before the parent goes) and
  // points at the button.
  bookmarks_.set_parent(*this);
  signal_destroy().connect([this] {
    if (bookmarks_.get_parent()) bookmarks_.unparent();
  });
  bookmarks_.set_position(Gtk::PositionType::RIGHT);
  // The popover can also close by itself, for instance on a click outside; this brings the panels
  // model back in step.
  bookmarks_.signal_closed().connect([this] {
    browser_.panels.close(PanelsModel::Panel::bookmarks);
  });
  add_overlay(bottom_);

  auto* hairline = Gtk::make_managed<Gtk::Box>();
  hairline->add_css_class("tolva-hairline");
  hairline->set_halign(Gtk::Align::END);
  hairline->set_size_request(1, -1);
  // The line lies over the same edge as the resize handle and must not take its pointer events.
  hairline->set_can_target(false);
  add_overlay(*hairline);

  // The resize handle: a 9-wide strip along the trailing edge with a line shown under the pointer.
  edge_.set_halign(Gtk::Align::END);
  edge_.set_size_request(9, -1);
  edge_.set_cursor("col-resize");
  edgeLine_.add_css_class("tolva-edge");
  edgeLine_.set_size_request(1, -1);
  edgeLine_.set_halign(Gtk::Align::CENTER);
  edgeLine_.set_hexpand(true);
  edge_.append(edgeLine_);
  auto hover = Gtk::EventControllerMotion::create();
  hover->signal_enter().connect([this](double, double) { edgeLine_.add_css_class("shown"); });
  hover->signal_leave().connect([this] {
    // During a resize the pointer may leave the strip; the line then stays lit until the drag
    // ends.
    if (grabbed_ < 0) edgeLine_.remove_css_class("shown");
  });
  edge_.add_controller(hover);
  auto drag = Gtk::GestureDrag::create();
  drag->signal_drag_update().connect([this](double dx, double) {
    // Holds the width at the drag's first update, the base for every later one; a negative value
    // means no resize is under way.
    if (grabbed_ < 0) grabbed_ = browser_.prefs().sideWidth.get();
    browser_.prefs().sideWidth.set(SideBarMetrics::edgeWidth(grabbed_, dx));
  });
  drag->signal_drag_end().connect([this](double, double) {
    grabbed_ = -1;
    edgeLine_.remove_css_class("shown");
  });
  edge_.add_controller(drag);
  auto twice = Gtk::GestureClick::create();
  twice->signal_pressed().connect([this](int n, double, double) {
    if (n == 2) browser_.prefs().sideWidth.set(SideBarMetrics::resetWidth);
  });
  edge_.add_controller(twice);
  add_overlay(edge_);

  browser.swipe().attach(*this);
  TabBar::acceptDrops(*this, browser);
  auto again = [this](const auto&) { sync(); };
  watch_.push_back(browser.tabList.tabs.changed.connect(again));
  watch_.push_back(browser.tabList.activeID.changed.connect(again));
  watch_.push_back(browser.spacesModel.makingSpace.changed.connect(again));
  // A swipe step only shifts the pages; the tiles and rows need no sync for it.
  watch_.push_back(browser.spacesModel.spaceSwipe.changed.connect([this](const double&) { placePages(); }));
  watch_.push_back(browser.panels.bookmarksOpen.changed.connect([this](const bool& open) {
    if (open) {
      double x = 0, y = 0;
      // The popover's parent is this bar, so the button's corner has to be given in the bar's
      // coordinates.
      bookmarksDoor_->translate_coordinates(*this, 0, 0, x, y);
      bookmarks_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), bookmarksDoor_->get_width(),
                                                bookmarksDoor_->get_height()));
      bookmarks_.popup();
    }
    else
      bookmarks_.popdown();
  }));
  // These two settings go through Soon instead of calling sync from inside the change; track_obj
  // ties the pending call to the bar's life.
  auto later = [this](const auto&) { Soon::run(sigc::track_obj([this] { sync(); }, *this)); };
  watch_.push_back(prefs.sideWidth.changed.connect(later));
  watch_.push_back(prefs.usesSpaces.changed.connect(later));
  sync();
}

SideBar::~SideBar() {
  // The handlers hold a bare pointer to this bar, so they are cut before its members go.
  for (auto& c : watch_) c.disconnect();
  if (bookmarks_.get_parent()) bookmarks_.unparent();
}
void SideBar::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                            int& minimumBaseline, int& naturalBaseline) const {
  // The overlay's answer stands for the height. For the width it supplies the children's minimum,
  // which still counts when it is larger than the setting.
  Gtk::Overlay::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
  // Its width is the setting's alone: what stands in the column wraps or is cut at that width, and a
  // place that grants its children their natural width still gives the column no more.
  if (orientation == Gtk::Orientation::HORIZONTAL)
    natural = minimum = std::max(minimum, static_cast<int>(metrics().width));
}

SideBarMetrics SideBar::metrics() const {
  SideBarMetrics m;
  m.width = browser_.prefs().sideWidth.get();
  return m;
}

int SideBar::pageIndex_() const { return browser_.spacesModel.spacePosition(); }

// Brings the widgets in line with the tab list, and may be called at any time. Tiles found in
// tiles_ move to a new map, so what is left there afterwards belongs to tabs that were closed or
// unpinned.
void SideBar::sync() {
  auto m = metrics();
  set_size_request(static_cast<int>(m.width), -1);
  dot_->set_visible(browser_.prefs().usesSpaces.get());
  const auto& tabs = browser_.tabList.tabs();
  int p = browser_.tabList.pinned();

  // Tiles and rows keep their widgets across changes, so a drag survives the reordering it causes.
  std::map<std::string, PinSquare*> tiles;
  std::vector<Gtk::Widget*> ordered;
  // Made with the first pinned tab and kept from then on; with no pins left it is only hidden.
  if (!grid_ && p > 0) {
    grid_ = Gtk::make_managed<PinGrid>();
    grid_->set_halign(Gtk::Align::CENTER);
    grid_->set_margin_bottom(static_cast<int>(SideBarMetrics::underGrid));
    live_.prepend(*grid_);
  }
  double w = m.tileWidth(p), h = m.tileHeight(p);
  int columns = SideBarMetrics::columns(p);
  for (const auto& tab : tabs) {
    bool live = browser_.tabList.activeID() && *browser_.tabList.activeID() == tab->id();
    // The drag handlers hold the tab weakly, so they do not prolong its life.
    std::weak_ptr<Tab> weak = tab;
    if (tab->pin()) {
      auto it = tiles_.find(tab->id());
      PinSquare* tile;
      if (it != tiles_.end()) {
        tile = it->second;
        tiles_.erase(it);
      } else {
        tile = Gtk::make_managed<PinSquare>(browser_, browser_.prefs(), tab, false);
        auto drag = Gtk::GestureDrag::create();
        // The list index at which the drag began, shared by the update and end handlers; -1 until
        // the drag has passed its threshold.
        auto from = std::make_shared<int>(-1);
        // A bare pointer, because a gesture whose own handler held a counted reference to it would
        // never be freed.
        Gtk::GestureDrag* raw = drag.get();
        drag->signal_drag_update().connect([this, weak, from, raw](double dx, double dy) {
          auto t = weak.lock();
          if (!t) return;
          if (*from < 0) {
            // Under 5 units on both axes the press still counts as a click.
            if (std::abs(dx) < 5 && std::abs(dy) < 5) return;
            *from = browser_.tabList.indexOf(*t);
            // The carried tile keeps the press from the window-drag area under the list.
            raw->set_state(Gtk::EventSequenceState::CLAIMED);
          }
          // Worked out afresh on each update, since the pin count and the bar's width can change
          // during a drag.
          auto m = metrics();
          int pins = browser_.tabList.pinned(), c = SideBarMetrics::columns(pins);
          double sx = m.tileWidth(pins) + SideBarMetrics::gap, sy = m.tileHeight(pins) + SideBarMetrics::gap;
          // The gesture measures from the tile's current cell: add how far that cell moved.
          int slot = browser_.tabList.indexOf(*t);
          // With cells 70 apart, a tile that has moved one cell to the right and reads dx = 5 has
          // travelled 75 from its start, and the shift is taken from that sum.
          auto now = m.cell(pins, slot), then = m.cell(pins, *from);
          int shift = SideBarMetrics::pinShift(c, sx, sy, dx + now.first - then.first, dy + now.second - then.second);
          int target = SideBarMetrics::pinTarget(*from, shift, pins);
          // Most pointer steps stay within a cell; moving only on a change avoids needless list
          // updates.
          if (target != slot) browser_.tabList.move(*t, target);
        });
        drag->signal_drag_end().connect([from](double, double) { *from = -1; });
        tile->add_controller(drag);
      }
      tile->setSize(w, h);
      tile->setLive(live);
      tiles[tab->id()] = tile;
      ordered.push_back(tile);
    }
  }
  // The removal goes through DeferredRemoval because sync may be running inside a handler of the
  // very tile that has to go.
  for (auto& [id, tile] : tiles_) DeferredRemoval::remove(*tile);
  tiles_ = std::move(tiles);
  if (grid_) {
    grid_->place(ordered, columns, w, h, SideBarMetrics::gap);
    grid_->set_visible(p > 0);
  }
  realise();
  // A newly selected tab's row comes into view.
  if (browser_.tabList.activeID() != revealed_) {
    // Remembered so that a sync for another reason, such as a changed title or width, does not
    // pull the list away from where the user scrolled it.
    revealed_ = browser_.tabList.activeID();
    Soon::run(sigc::track_obj([this] { reveal(); }, *this));
  }
  bool card = browser_.prefs().usesSpaces.get() && browser_.spacesModel.makingSpace();
  if (card && !card_) {
    // The card takes the live page's place; that page is only hidden, so its tiles and rows are
    // still there when the card goes.
    card_ = Gtk::make_managed<NewSpaceCard>(browser_, false);
    pages_.put(*card_, 0, 0);
  } else if (!card && card_) {
    pages_.remove(*card_);
    card_ = nullptr;
  }
  live_.set_visible(!card);
  placePages();
}

void SideBar::realiseSoon() {
  rowWidgets_.soon(*this, [this] { realise(); });
}

// Gives the list an extent for each unpinned tab but widgets just for those rowWidgets_ keeps, so
// a long list scrolls at its full height with few rows made. The extents must be set before
// slots() is asked which rows are near.
void SideBar::realise() {
  const auto& tabs = browser_.tabList.tabs();
  std::vector<double> extents;
  extents.reserve(tabs.size());
  // rowPitch runs from one row's start to the next, so the spacing is taken off to leave the row's
  // own height.
  for (const auto& tab : tabs)
    if (!tab->pin()) extents.push_back(SideBarMetrics::rowPitch - SlidingList::spacing);
  rows_.setExtents(std::move(extents));
  // Rows for the tabs in view and a view's height either way, so a scroll finds its rows made.
  auto adjustment = scroller_.get_vadjustment();
  // Before the first layout the page size is 0; the assumed height lets the first rows be made
  // anyway.
  const double page = adjustment->get_page_size() > 0 ? adjustment->get_page_size() : 1200.0;
  TabWidgets::Ask ask;
  ask.near = rows_.slots().near(adjustment->get_value(), page, 300);
  ask.active = browser_.tabList.activeID();
  ask.editing = browser_.tabList.editingTab();
  ask.listed = [](const Tab& tab) { return !tab.pin(); };
  ask.make = [this](const std::shared_ptr<Tab>& tab) { return makeRow(tab); };
  // The cast relies on ask.make: the rows kept here are made by makeRow and are thus SideRows.
  ask.mark = [](Gtk::Widget& row, bool live) { static_cast<SideRow&>(row).setLive(live); };
  auto kept = rowWidgets_.keep(tabs, ask);
  rows_.order(kept.order);
  rows_.setLive(kept.live);
}

// Scrolls the active tab's row into view: centred the first time, later by the least distance that
// shows it whole. Without an active tab it does nothing.
void SideBar::reveal() {
  const auto& active = browser_.tabList.activeID();
  if (!active) return;
  // Counts unpinned tabs only, to match the slots realise sets: with 2 pins, the tab at index 4
  // has place 2.
  int place = -1, i = -1;
  for (const auto& tab : browser_.tabList.tabs()) {
    if (tab->pin()) continue;
    ++i;
    if (tab->id() == *active) place = i;
  }
  auto adjustment = scroller_.get_vadjustment();
  const double page = adjustment->get_page_size();
  // A pinned tab's tile never scrolls; a list not laid out yet waits for its first layout.
  if (place < 0 || page <= 0) return;
  const double top = rows_.slots().start(place), height = rows_.slots().extent(place);
  if (!centred_) {
    // Set only after the page size was found usable, so a call before the first layout does not
    // use up the centring.
    centred_ = true;
    // A 30 high row at 600 in a page of 400 gives 600 - 185 = 415; the adjustment itself keeps the
    // value within its range.
    adjustment->set_value(top - (page - height) / 2);
  } else if (top < adjustment->get_value()) {
    adjustment->set_value(top);
  } else if (top + height > adjustment->get_value() + page) {
    // Lines the row's end up with the page's end: the same row seen from 0 scrolls to 630 - 400 =
    // 230.
    adjustment->set_value(top + height - page);
  }
}

// Makes the row and its drag handling and returns it, owned by the list it is appended to. The
// order of appending does not matter, as realise orders the rows afterwards.
SideRow* SideBar::makeRow(const std::shared_ptr<Tab>& tab) {
  Browser* b = &browser_;
  std::weak_ptr<Tab> weak = tab;
  auto* row = Gtk::make_managed<SideRow>(browser_, browser_.prefs(), tab, [b, weak] {
    if (auto t = weak.lock()) b->close(*t);
  }, false);
  rows_.append(*row);
  // The drag counts places among the unpinned rows, the tab list counts all tabs. With 3 pins,
  // index 5 is place 2, and a drop on place 0 goes to index 3.
  DragReorder::attach(*row, DragReorder::Params{
                            [this, weak] {
                              auto t = weak.lock();
                              return t ? browser_.tabList.indexOf(*t) - browser_.tabList.pinned() : 0;
                            },
                            [this] { return static_cast<int>(browser_.tabList.tabs().size()) - browser_.tabList.pinned(); },
                            [] { return SideBarMetrics::rowPitch; },
                            true,
                            [this, weak](int to) {
                              if (auto t = weak.lock()) browser_.tabList.move(*t, to + browser_.tabList.pinned());
                            },
                            rowWidgets_.follower(rows_, *row, weak)});
  return row;
}

// Builds a still picture of another space for the swipe, or the new-space card when the index
// equals the number of spaces. The index must lie between 0 and that number, and the caller has to
// put the managed widget into a container.
Gtk::Widget* SideBar::parkedPage(int index) {
  int n = static_cast<int>(browser_.spacesModel.spaces().size());
  auto m = metrics();
  if (index == n) {
    auto* card = Gtk::make_managed<NewSpaceCard>(browser_, false);
    card->set_can_target(false);
    return card;
  }
  const auto& space = browser_.spacesModel.spaces()[static_cast<std::size_t>(index)];
  Browser::Parked shown;
  if (auto it = browser_.spaces.parked.find(space.id); it != browser_.spaces.parked.end()) shown = it->second;
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  // The picture takes no pointer input, which is also why its new-tab button can have an empty
  // action.
  page->set_can_target(false);
  page->set_margin_start(static_cast<int>(SideBarMetrics::padding));
  page->set_margin_end(static_cast<int>(SideBarMetrics::padding));
  std::vector<Gtk::Widget*> pins;
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  // Only the rows that show: the page is cut at the column's height.
  int reach = 0;
  for (const auto& tab : shown.tabs) {
    bool live = shown.active && *shown.active == tab->id();
    if (tab->pin()) {
      auto* tile = Gtk::make_managed<PinSquare>(browser_, browser_.prefs(), tab, true);
      tile->setLive(live);
      pins.push_back(tile);
    } else if (reach <= height_) {
      reach += static_cast<int>(SideBarMetrics::rowPitch);
      auto* row = Gtk::make_managed<SideRow>(browser_, browser_.prefs(), tab, nullptr, true);
      row->setLive(live);
      rows->append(*row);
    }
  }
  int p = static_cast<int>(pins.size());
  if (p > 0) {
    // The tile size follows from the number of pins, which is known only after the loop.
    for (auto* t : pins) static_cast<PinSquare*>(t)->setSize(m.tileWidth(p), m.tileHeight(p));
    auto* grid = Gtk::make_managed<PinGrid>();
    grid->set_halign(Gtk::Align::CENTER);
    grid->set_margin_bottom(static_cast<int>(SideBarMetrics::underGrid));
    grid->place(pins, SideBarMetrics::columns(p), m.tileWidth(p), m.tileHeight(p), SideBarMetrics::gap);
    page->append(*grid);
  }
  page->append(*rows);
  auto* newTab = Gtk::make_managed<FaintRowButton>("plus", tr("New tab"), 28, [] {});
  newTab->set_margin_top(2);
  page->append(*newTab);
  return page;
}

// Sizes the live page and sets it at the swipe's offset, with the neighbouring page at its side.
// It runs at the end of each sync and on each swipe step, so it builds a page only when the
// neighbour changes.
void SideBar::placePages() {
  auto m = metrics();
  double s = browser_.spacesModel.spaceSwipe();
  // The height left for the pages: the bar less its top band and the 36 high box the constructor
  // puts under them.
  int pageHeight = std::max(0, height_ - static_cast<int>(SideBarMetrics::top) - 36);
  live_.set_size_request(static_cast<int>(m.width - 2 * SideBarMetrics::padding), -1);
  // The rows stand still while they fit and scroll once they do not; the grid above never scrolls.
  int p = browser_.tabList.pinned(), count = static_cast<int>(browser_.tabList.tabs().size());
  // The new-tab button scrolls along with the rows and so counts towards their height.
  int rows = static_cast<int>(SideBarMetrics::rowPitch * (count - p) + SideBarMetrics::newTabRow);
  int grid = p > 0 ? static_cast<int>(m.gridSize(p).second + SideBarMetrics::underGrid) : 0;
  // With 600 for the page and 80 for the grid, rows of 300 get 300 and stand still, while rows of
  // 900 get 520 and scroll.
  scroller_.set_size_request(-1, std::max(0, std::min(rows, pageHeight - grid)));
  Gtk::Widget* current = card_ ? static_cast<Gtk::Widget*>(card_) : &live_;
  // A page stands in the sidebar's width, its own margins inside it. The new-space card stands a third of
  // the free height down, two thirds of it below.
  auto fit = [&](Gtk::Widget& page) {
    page.set_size_request(std::max(0, static_cast<int>(m.width) - page.get_margin_start() - page.get_margin_end()), -1);
    if (!dynamic_cast<NewSpaceCard*>(&page)) return 0;
    int minimum = 0, natural = 0, ignored = 0;
    page.measure(Gtk::Orientation::VERTICAL, static_cast<int>(m.width), minimum, natural, ignored, ignored);
    // For a page of 600 and a card of 300 this gives 100; a card taller than the page starts at 0.
    return std::max(0, (pageHeight - natural) / 3);
  };
  const int top = card_ ? fit(*card_) : 0;
  pages_.move(*current, 0, 0);
  pages_.move(*current, s, top);
  int i = pageIndex_(), n = static_cast<int>(browser_.spacesModel.spaces().size());
  // A positive offset uncovers the space before, a negative one the space after. With 3 spaces, a
  // negative swipe from index 2 wants 3, the new-space card; a positive one from index 0 wants -1,
  // no neighbour.
  int want = s > 0 && i > 0 ? i - 1 : s < 0 && i < n ? i + 1 : -1;
  // The neighbour is kept while the swipe goes on the same way and is removed once the offset is
  // back at 0, so the next swipe builds it from the tabs as they are then.
  if (want != neighbourIndex_) {
    if (neighbour_) pages_.remove(*neighbour_);
    neighbour_ = nullptr;
    neighbourIndex_ = want;
    if (want >= 0) {
      neighbour_ = parkedPage(want);
      pages_.put(*neighbour_, 0, 0);
    }
  }
  // The pages meet edge to edge: at a width of 240 and an offset of 60 the neighbour starts at
  // -180 and ends at 60, where the live page begins.
  if (neighbour_) pages_.move(*neighbour_, s > 0 ? s - m.width : s + m.width, fit(*neighbour_));
}

}  // namespace tolva
