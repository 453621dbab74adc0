/*
 * Lays out the bookmarks dropdown: a notice or the scrolling outline, then a separator and three
 * fixed command lines. The outline handles the tree by itself; this box watches the same store
 * only to choose between notice and tree. The commands go straight to the callbacks given at
 * construction.
 */
#include "panels/BookmarksDropdown.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "core/InterfaceLanguage.h"

namespace tolva {
namespace {

// A null icon still leaves an empty image 14 pixels wide, so the titles of all lines start at the
// same place. An empty callback gives a button that does nothing when clicked.
Gtk::Button* footLine(const char* icon, const std::string& title, std::function<void()> act) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* symbol = Gtk::make_managed<Gtk::Image>();
  if (icon) symbol->set_from_icon_name(icon);
  symbol->set_pixel_size(11);
  symbol->set_size_request(14, -1);
  symbol->add_css_class("tolva-soft");
  line->append(*symbol);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_hexpand(true);
  label->add_css_class("bookmark-title");
  line->append(*label);
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_child(*line);
  button->add_css_class("flat");
  button->add_css_class("bookmark-foot");
  button->signal_clicked().connect([act = std::move(act)] {
    if (act) act();
  });
  return button;
}

}  // namespace

BookmarksDropdown::BookmarksDropdown(Bookmarks& store, Favicons& icons, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL), store_(store), actions_(std::move(actions)),
      outline_(store, icons, actions_.open, actions_.askName) {
  add_css_class("bookmarks-dropdown");
  set_size_request(280, -1);
  empty_.set_text(tr("No bookmarks yet"));
  empty_.add_css_class("tolva-soft");
  empty_.set_xalign(0);
  empty_.set_margin_start(14);
  empty_.set_margin_end(14);
  empty_.set_margin_top(14);
  empty_.set_margin_bottom(14);
  append(empty_);
  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The dropdown grows with its content up to this height and scrolls beyond it: 200 pixels of
  // rows ask for 200, 900 pixels stay at 360.
  scroll_.set_max_content_height(360);
  scroll_.set_propagate_natural_height(true);
  outline_.set_margin_start(6);
  outline_.set_margin_end(6);
  outline_.set_margin_top(6);
  outline_.set_margin_bottom(6);
  scroll_.set_child(outline_);
  append(scroll_);
  append(*Gtk::make_managed<Gtk::Separator>());
  auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
  foot->set_margin_start(6);
  foot->set_margin_end(6);
  foot->set_margin_top(6);
  foot->set_margin_bottom(6);
  foot->append(*footLine("user-bookmarks-symbolic", tr("Add This Page"), actions_.addThisPage));
  foot->append(*footLine("folder-new-symbolic", tr("New Folder…"), actions_.newFolder));
  foot->append(*footLine(nullptr, tr("Manage Bookmarks…"), actions_.manage));
  append(*foot);
  watch_ = store.roots.changed.connect([this](const std::vector<Bookmark>&) { follow(); });
  // The watch reports later changes, so the first state is set by hand.
  follow();
}

// The store is only referenced, and its signal would otherwise keep calling into a destroyed
// dropdown.
BookmarksDropdown::~BookmarksDropdown() { watch_.disconnect(); }

// Both visibilities come from one test, so exactly one of notice and tree is shown.
void BookmarksDropdown::follow() {
  bool none = store_.roots().empty();
  empty_.set_visible(none);
  scroll_.set_visible(!none);
}

}  // namespace tolva
