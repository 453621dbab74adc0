/*
 * Keeps one tab's pill in step with the tab, the browser's editing state and the preferences. Most
 * changes lead to refresh(), which collects an Input, has PillFace choose the face from it, and
 * calls build() only when the resulting Built record differs from the last. The title and the wide
 * face's busy mark are updated through pointers that build() resets, so they cost no new widgets.
 * While the primary button is held, gate_ can put a rebuild off until the release.
 */
#include "strip/TabPill.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/tooltip.h>

#include "browser/Browser.h"
#include "core/Preferences.h"
#include "core/UrlBits.h"
#include "pages/Tab.h"
#include "strip/PillTitle.h"
#include "strip/PinField.h"
#include "strip/Speaker.h"
#include "controls/Spinner.h"
#include "strip/Symbols.h"
#include "strip/TabAddressField.h"
#include "strip/TabGestures.h"
#include "strip/TabMenu.h"

namespace tolva {

namespace {

// The site tile: the icon when there is one, else the letter.
Gtk::Widget* mark(const Tab::Icon& icon, const std::string& letter, int size, bool dim) {
  Gtk::Widget* w;
  if (icon) {
    auto* image = Gtk::make_managed<Gtk::Image>(icon);
    image->set_pixel_size(size);
    w = image;
  } else {
    auto* label = Gtk::make_managed<Gtk::Label>(letter);
    w = label;
  }
  // The tile asks for the same 16 by 16 space with an icon or a letter, whatever pixel size the
  // icon has.
  w->set_size_request(16, 16);
  if (dim) w->add_css_class("tolva-asleep");
  return w;
}

// A missing address and an address without a host both come out as nullopt, so callers have one
// case to handle.
std::optional<std::string> hostOf(const Tab& tab) {
  if (!tab.address()) return std::nullopt;
  auto host = UrlBits::host(*tab.address());
  if (host.empty()) return std::nullopt;
  return host;
}

// What the page calls itself, or the name the tab was given; never the address shown in its place.
std::string pageTitle(const Tab& tab) { return tab.name() && !tab.name()->empty() ? *tab.name() : tab.title(); }

}  // namespace

TabPill::TabPill(Browser& browser, Preferences& prefs, std::shared_ptr<Tab> tab, std::function<void()> close,
                 bool preview)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), browser_(browser), prefs_(prefs), tab_(std::move(tab)),
      close_(std::move(close)), preview_(preview) {
  add_css_class("tolva-pill");
  set_valign(Gtk::Align::CENTER);
  set_size_request(-1, 28);
  // The popover is attached with set_parent() and not appended, so it has to be unparented by
  // hand. That happens on destroy or in the destructor, whichever comes first; the parent check
  // makes the other a no-op.
  menu_.set_parent(*this);
  signal_destroy().connect(sigc::track_obj([this] {
    if (menu_.get_parent()) menu_.unparent();
  }, *this));
  // The parameter is generic because the properties below announce values of different types;
  // refresh() reads the current state itself.
  auto again = [this](const auto&) { refresh(); };
  watch_.push_back(tab_->title.changed.connect(again));
  reading_.set(tab_->reading(), false);
  watch_.push_back(prefs_.showsReading.changed.connect(again));
  // The fraction goes straight to the fill and skips refresh(), so reading progress never touches
  // the children.
  watch_.push_back(tab_->reading.changed.connect([this](const double& fraction) { reading_.set(fraction, true); }));
  watch_.push_back(tab_->address.changed.connect(again));
  watch_.push_back(tab_->icon.changed.connect(again));
  watch_.push_back(tab_->loading.changed.connect(again));
  watch_.push_back(tab_->noisy.changed.connect(again));
  watch_.push_back(tab_->muted.changed.connect(again));
  watch_.push_back(tab_->pin.changed.connect(again));
  watch_.push_back(tab_->name.changed.connect(again));
  watch_.push_back(browser_.tabList.editingTab.changed.connect(again));
  // A refused entry shakes only the one being edited.
  watch_.push_back(browser_.address.refusals.changed.connect([this](const int&) {
    if (!(browser_.tabList.editingTab() && *browser_.tabList.editingTab() == tab_->id())) return;
    // The class goes now and comes back in an idle call, because removing and adding it in one go
    // would leave the style unchanged and a second refusal would not start the animation again.
    remove_css_class("tolva-shaking");
    Glib::signal_idle().connect_once(sigc::track_obj([this] { add_css_class("tolva-shaking"); }, *this));
  }));
  watch_.push_back(browser_.tabList.editingPin.changed.connect(again));
  watch_.push_back(prefs_.glyph.changed.connect([this](const Glyph&) {
    Glib::signal_idle().connect_once(sigc::track_obj([this] { refresh(); }, *this));
  }));
  signal_query_tooltip().connect(
      [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        if (tooltip_.empty()) return false;
        tooltip->set_text(tooltip_);
        return true;
      },
      false);
  if (preview_) {
    // A preview gets no gestures either, so hovering_ stays false and clicked() is never reached.
    set_can_target(false);
  } else {
    TabGestures gestures;
    gestures.hover = [this](bool inside) {
      hovering_ = inside;
      refresh();
    };
    gestures.primary = [this](int presses) { clicked(presses); };
    gestures.close = [this] {
      if (close_) close_();
    };
    gestures.menu = [this](double x, double y) { TabMenu::popup(menu_, *this, x, y, browser_, tab_, close_); };
    gestures.pressing = [this](bool held) {
      // This is the other half of the waits() check in refresh(): when the gate returns true, the
      // build that was put off is made up for here.
      if (gate_.pressing(held)) refresh();
    };
    TabGestures::attach(*this, std::move(gestures));
  }
  // built_ is still empty, so this call creates the first children.
  refresh();
}

TabPill::~TabPill() {
  // The handlers hold a bare this, while the browser, the preferences and perhaps the tab live on
  // after the pill.
  for (auto& c : watch_) c.disconnect();
  if (menu_.get_parent()) menu_.unparent();
}

void TabPill::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // Drawn before the base class so that the fill lies beneath the children.
  reading_.draw(snapshot, readingBar_);
  Gtk::Box::snapshot_vfunc(snapshot);
}

void TabPill::setLive(bool live) {
  if (live == live_) return;
  live_ = live;
  refresh();
}

void TabPill::setWidths(double width, double room) {
  // Exact comparison is enough, since the aim is only to skip a layout that repeats the same
  // numbers.
  if (width == width_ && room == room_) return;
  width_ = width;
  room_ = room;
  refresh();
}

PillFace::Input TabPill::input() const {
  PillFace::Input in;
  in.editing = browser_.tabList.editingTab() && *browser_.tabList.editingTab() == tab_->id();
  in.pinned = tab_->pin().has_value();
  in.loading = tab_->loading();
  in.noisy = tab_->noisy();
  in.muted = tab_->muted();
  in.hovering = hovering_;
  in.live = live_;
  in.icons = prefs_.glyph.get() == Glyph::icons;
  in.hasIcon = static_cast<bool>(tab_->icon());
  in.blank = tab_->isBlank();
  in.showsReading = prefs_.showsReading.get();
  in.width = width_;
  in.room = room_;
  in.title = tab_->shownTitle();
  return in;
}

void TabPill::clicked(int presses) {
  auto face = PillFace::of(input());
  // A click on a pill that is not live only selects its tab; editing takes a click on the live
  // one. On a pinned tab a double click can do both: the first release selects, and the second
  // arrives with presses at 2 and opens the pin editor if the pill has become live by then.
  if (!live_) {
    browser_.tabList.select(*tab_);
  } else if (face.kind == PillFace::Kind::pinned) {
    if (presses >= 2) browser_.tabList.editPin(*tab_);
  } else if (face.kind == PillFace::Kind::wide && !input().editing) {
    browser_.tabEditing.editTabAddress(*tab_);
  } else if (face.kind == PillFace::Kind::compact) {
    browser_.tabEditing.editTabAddress(*tab_);
  }
}

void TabPill::refresh() {
  auto in = input();
  auto face = PillFace::of(in);
  set_size_request(static_cast<int>(face.width), 28);
  // The bar is painted in snapshot_vfunc() and is no child widget, so turning it on or off needs a
  // redraw of its own.
  if (face.readingBar != readingBar_) queue_draw();
  readingBar_ = face.readingBar;
  // Live wins over pinned, so a live pinned tab carries only "live". look_ remembers the class
  // that was added so that exactly that one is removed.
  const std::string look = live_ ? "live" : face.kind == PillFace::Kind::pinned ? "pinned" : "";
  if (look != look_) {
    if (!look_.empty()) remove_css_class(look_);
    if (!look.empty()) add_css_class(look);
    look_ = look;
  }
  // The tooltip's text is handed over when GTK asks for it (see the constructor): setting it would make GTK
  // look up the pointer and the monitor at once, at every new title.
  if (face.tooltip != tooltip_) {
    tooltip_ = face.tooltip;
    set_has_tooltip(!tooltip_.empty());
  }
  // The editor keeps its text and focus across refreshes.
  if (in.editing && field_) return;
  // Returning before built_ is touched keeps the difference on record, so the refresh after the
  // release still sees it and builds. Size, class and tooltip are already up to date, as they free
  // no children.
  if (gate_.waits()) return;
  const bool pinEditing = browser_.tabList.editingPin() && *browser_.tabList.editingPin() == tab_->id();
  // A wide pill's title and busy mark change in place; the compact face swaps its tile for the busy mark.
  const bool compactLoading = face.kind == PillFace::Kind::compact && tab_->loading();
  // The letter counts only where the tile shows it (no icon in its place); while the next page has no title
  // yet, the letter already shown stays, so a load does not build the pill again for a passing letter.
  const bool letterShown = face.mark && (face.kind == PillFace::Kind::compact ? !(in.icons && tab_->icon())
                                         : face.kind == PillFace::Kind::wide && !tab_->icon());
  std::string shownLetter;
  if (letterShown)
    shownLetter = pageTitle(*tab_).empty() && built_ && !built_->letter.empty()
                      ? built_->letter
                      : PillFace::tileLetter(pageTitle(*tab_), hostOf(*tab_));
  // The values are matched to Built by position, and two swapped bools would compile without
  // complaint, so keep the order of the struct. shownLetter stays empty when no letter shows,
  // which keeps title changes from forcing a build. The icon is compared by pointer: a new icon
  // object counts as a change even if it looks the same.
  Built built{face.kind, face.mark, face.showsSpeaker, in.editing, pinEditing, in.icons, compactLoading, hovering_,
              tab_->isAsleep(), tab_->bench(), tab_->isPrivate(), face.closeSlot,
              shownLetter, tab_->pin(), tab_->icon().get()};
  if (!(built_ && *built_ == built)) build(face, in, built);
  // Comes after build() so that a title widget made just now gets its text as well. Both pointers
  // are null on faces without these parts.
  if (title_) title_->setText(in.title);
  if (spinner_) spinner_->set_spinning(tab_->loading());
}

void TabPill::build(const PillFace& face, const PillFace::Input& in, const Built& built) {
  built_ = built;
  // These point at children that are about to be removed and, being managed, freed with them;
  // field_ is cleared after the loop for the same reason.
  title_ = nullptr;
  spinner_ = nullptr;
  const bool pinEditing = built.pinEditing;
  // The popover shows up among the children because it is parented here. With the popover, a and b
  // in that order, the loop steps over the popover to remove a, then b, and breaks once nothing
  // follows it.
  while (auto* child = get_first_child()) {
    if (child == &menu_) {
      // The popover is parented, not a box child: skip it.
      auto* next = child->get_next_sibling();
      if (!next) break;
      child = next;
    }
    remove(*child);
  }
  field_ = nullptr;
  const bool asleep = built.asleep;
  const std::string& letter = built.letter;
  switch (face.kind) {
    case PillFace::Kind::pinned: {
      set_margin_start(0);
      set_margin_end(0);
      Gtk::Widget* w;
      if (pinEditing)
        w = Gtk::make_managed<PinField>(browser_.tabList, tab_);
      else if (face.mark)
        w = mark(tab_->icon(), tab_->pin().value_or(""), 16, asleep);
      else {
        w = Gtk::make_managed<Gtk::Label>(tab_->pin().value_or(""));
        if (asleep) w->add_css_class("tolva-asleep");
      }
      w->set_hexpand(true);
      w->set_halign(Gtk::Align::CENTER);
      append(*w);
      break;
    }
    case PillFace::Kind::compact: {
      // Loading swaps the whole tile, which is why compactLoading is part of Built. When icons are
      // not preferred, an empty icon is passed so that mark() falls back to the letter.
      Gtk::Widget* w = tab_->loading() ? static_cast<Gtk::Widget*>(Gtk::make_managed<Spinner>(10))
                                       : mark(in.icons ? tab_->icon() : Tab::Icon(), letter, 15, asleep);
      w->set_hexpand(true);
      w->set_halign(Gtk::Align::CENTER);
      append(*w);
      break;
    }
    case PillFace::Kind::wide: {
      set_spacing(6);
      if (in.editing) {
        auto* field = Gtk::make_managed<TabAddressField>(browser_);
        field->set_margin_start(11);
        field->set_margin_end(11);
        // While field_ is set and editing goes on, refresh() returns early and leaves the field
        // alone. When editing ends, the editing flag in Built differs and the field is replaced.
        field_ = field;
        append(*field);
        break;
      }
      if (face.mark) {
        auto* m = mark(tab_->icon(), letter, 15, false);
        m->set_margin_start(11);
        append(*m);
      }
      auto marker = [this](const char* symbol) {
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(Symbols::iconName(symbol));
        image->set_pixel_size(9);
        image->add_css_class("tolva-marker");
        append(*image);
      };
      if (tab_->bench()) marker("flask");
      if (tab_->isPrivate()) marker("eye.slash");
      auto* title = Gtk::make_managed<PillTitle>();
      // The title takes the inset at the pill's edge only when no tile or marker stands before it.
      if (!face.mark && !tab_->bench() && !tab_->isPrivate()) title->set_margin_start(11);
      append(*title);
      title_ = title;
      auto* tail = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
      tail->set_margin_end(7);
      if (face.showsSpeaker) {
        auto* speaker = Gtk::make_managed<Speaker>(tab_);
        if (hovering_) speaker->set_margin_end(8);
        tail->append(*speaker);
      }
      if (face.closeSlot > 0) {
        // hovering_ is part of Built, so entering or leaving the pill comes back here to swap the
        // close button and the busy mark. spinner_ stays null while hovering.
        if (hovering_) {
          auto* close = Gtk::make_managed<Gtk::Button>();
          close->add_css_class("tolva-close");
          close->set_has_frame(false);
          close->set_icon_name(Symbols::iconName("xmark"));
          close->set_size_request(15, 15);
          close->signal_clicked().connect([this] {
            if (hovering_ && close_) close_();
          });
          tail->append(*close);
        } else {
          // The slot always holds the busy mark, spinning (and seen) only while the page loads.
          auto* slot = Gtk::make_managed<Gtk::Box>();
          // Same size as the close button, so the title keeps its width when the two trade places.
          slot->set_size_request(15, 15);
          auto* spinner = Gtk::make_managed<Spinner>(10);
          spinner->set_spinning(tab_->loading());
          slot->append(*spinner);
          tail->append(*slot);
          spinner_ = spinner;
        }
      }
      append(*tail);
      break;
    }
  }
}

}  // namespace tolva
