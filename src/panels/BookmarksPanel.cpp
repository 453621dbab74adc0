/*
 * Builds the bookmarks plate once, in the constructor, and from then on only switches and relabels
 * what is there. A change to the store's roots runs follow(), which shows either the outline or
 * the line saying nothing is kept, and renews the count in the foot. The buttons hand over to the
 * callbacks in Actions, and an unset close or new folder callback is skipped.
 */
#include "panels/BookmarksPanel.h"

#include <cstdio>

#include <gtkmm/button.h>

#include "core/InterfaceLanguage.h"
#include "panels/PlateHead.h"

namespace tolva {

std::string BookmarksPanel::countText(std::size_t links) {
  return trn("%d bookmark", "%d bookmarks", static_cast<long long>(links));
}

// outline_ is given its callbacks from the member actions_, because the parameter has been moved
// from by then. That works only while actions_ stays declared before outline_ in the class, as
// members are initialised in that order.
BookmarksPanel::BookmarksPanel(Bookmarks& store, Favicons& icons, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), store_(store), actions_(std::move(actions)),
      outline_(store, icons, actions_.open, actions_.askName) {
  add_css_class("bookmarks-panel");
  add_css_class("tolva-plate");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_size_request(600, -1);

  auto* head = Gtk::make_managed<PlateHead>(tr("Bookmarks"), [this] {
    if (actions_.close) actions_.close();
  });
  append(*head);

  empty_.set_text(actions_.bringIn.empty() ? tr("Nothing kept yet. Add this page with Ctrl+Shift+B.")
                                           : tr("Nothing kept yet. Add this page with Ctrl+Shift+B, or bring yours in below."));
  empty_.add_css_class("tolva-nothing");
  empty_.set_wrap(true);
  append(empty_);

  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
  // The card takes its natural height up to this limit: a tree 200 pixels high gets 200, one 900
  // high gets 440 and scrolls.
  scroll_.set_max_content_height(440);
  scroll_.set_propagate_natural_height(true);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  card->add_css_class("tolva-card");
  card->set_margin_bottom(2);
  outline_.set_margin_start(6);
  outline_.set_margin_end(6);
  outline_.set_margin_top(6);
  outline_.set_margin_bottom(6);
  card->append(outline_);
  scroll_.set_child(*card);
  append(scroll_);

  auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* newFolder = Gtk::make_managed<Gtk::Button>(tr("New Folder"));
  newFolder->add_css_class("pill");
  newFolder->signal_clicked().connect([this] {
    if (actions_.newFolder) actions_.newFolder();
  });
  foot->append(*newFolder);
  // Only with somewhere to bring them in from: alone, the words read as a control that is switched off.
  if (!actions_.bringIn.empty()) {
    auto* bring = Gtk::make_managed<Gtk::Label>(tr("Bring in from"));
    bring->add_css_class("tolva-soft");
    foot->append(*bring);
  }
  for (const auto& [name, act] : actions_.bringIn) {
    auto* source = Gtk::make_managed<Gtk::Button>(name);
    source->add_css_class("pill");
    source->add_css_class("bookmark-import");
    source->signal_clicked().connect(act);
    foot->append(*source);
  }
  count_.set_hexpand(true);
  count_.set_xalign(1);
  count_.add_css_class("tolva-soft");
  foot->append(count_);
  foot->set_margin_bottom(18);
  append(*foot);

  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(head), static_cast<Gtk::Widget*>(&empty_),
                            static_cast<Gtk::Widget*>(&scroll_), static_cast<Gtk::Widget*>(foot)}) {
    part->set_margin_start(22);
    part->set_margin_end(22);
  }
  // Connecting reports later changes only, so follow() is called once by hand to set the first
  // state.
  watch_ = store.roots.changed.connect([this](const std::vector<Bookmark>&) { follow(); });
  follow();
}

// The handler is a lambda with a bare this, which sigc++ cannot track; left connected, the store's
// next change would call into a destroyed panel.
BookmarksPanel::~BookmarksPanel() { watch_.disconnect(); }

void BookmarksPanel::follow() {
  const auto& roots = store_.roots();
  empty_.set_visible(roots.empty());
  scroll_.set_visible(!roots.empty());
  count_.set_text(countText(Bookmarks::count(roots)));
}

}  // namespace tolva
