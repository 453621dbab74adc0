/*
 * Ties an entry and three buttons to the browser's find model in both directions. Typing writes
 * the needle to the model and the buttons call its search and close, while the model's change
 * signals bring text, the miss mark, visibility and focus back to the widgets. A flag and two
 * equality checks keep a change from going round in circles.
 */
#include "window/FindBar.h"

#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

FindBar::FindBar(Browser& browser) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), browser_(browser) {
  add_css_class("find-bar");
  set_margin_top(12);
  set_margin_end(14);
  set_halign(Gtk::Align::END);
  set_valign(Gtk::Align::START);
  field_.set_placeholder_text(tr("Find on page"));
  field_.set_has_frame(false);
  // The field is 160 px whatever the text: the bar keeps its size as the person types.
  field_.set_width_chars(1);
  field_.set_max_width_chars(1);
  field_.set_size_request(160, -1);
  previous_.set_icon_name("pan-up-symbolic");
  next_.set_icon_name("pan-down-symbolic");
  close_.set_icon_name("window-close-symbolic");
  for (auto* b : {&previous_, &next_, &close_}) {
    b->set_has_frame(false);
    b->set_valign(Gtk::Align::CENTER);
  }
  previous_.set_tooltip_text(tr("Find Previous"));
  next_.set_tooltip_text(tr("Find Next"));
  append(field_);
  append(previous_);
  append(next_);
  append(close_);

  field_.signal_changed().connect([this] {
    if (writing_) return;
    std::string text = field_.get_text();
    if (text != browser_.find.needle()) browser_.find.needle.set(text);
  });
  field_.signal_activate().connect([this] { browser_.find.search(true); });
  previous_.signal_clicked().connect([this] { browser_.find.search(false); });
  next_.signal_clicked().connect([this] { browser_.find.search(true); });
  close_.signal_clicked().connect([this] { browser_.find.close(); });

  // The model is the browser's; tracking this bar drops the handlers when the bar goes, so none
  // runs on a destroyed widget.
  browser_.find.needle.changed.connect(sigc::track_obj([this](const std::string&) { syncNeedle(); }, *this));
  // A miss shows on the bar's edge; the text itself stays as typed.
  browser_.find.missed.changed.connect(sigc::track_obj([this](bool missed) {
    if (missed) add_css_class("missed");
    else remove_css_class("missed");
  }, *this));
  browser_.find.finding.changed.connect(sigc::track_obj([this](bool open) {
    set_visible(open);
    if (open) field_.grab_focus();
  }, *this));
  browser_.find.focusRequest.changed.connect(sigc::track_obj([this](int) { field_.grab_focus(); }, *this));
  // The signals report only later changes, so the state the model already has is applied once by
  // hand.
  set_visible(browser_.find.finding());
  if (browser_.find.missed()) add_css_class("missed");
  syncNeedle();
}

void FindBar::syncNeedle() {
  if (std::string(field_.get_text()) == browser_.find.needle()) return;
  // set_text raises the entry's changed signal at once; the flag keeps that handler from writing
  // back to the model.
  writing_ = true;
  field_.set_text(browser_.find.needle());
  writing_ = false;
}

}  // namespace tolva
