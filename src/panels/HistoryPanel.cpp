/*
 * Draws the browsing history held by a HistoryList and turns clicks into calls on that list or on
 * the actions handed in by the browser. Typing goes to the list as its search text; the list's
 * changed signal leads to rebuild(), which remakes the rows through makeRow() and the foot through
 * rebuildFoot(). The foot has two forms, the entry count or the clearing choices, picked by the
 * list's clearing state. Handlers that change the list wait in Soon, because the rebuild that
 * follows removes the widget that was clicked.
 */
#include "panels/HistoryPanel.h"

#include <glib.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/separator.h>

#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "panels/PlateHead.h"
#include "panels/MarkView.h"
#include "panels/RowLabel.h"
#include "places/Favicons.h"
#include "places/Mark.h"

namespace tolva {
namespace {

// Gives the local time of day as 24-hour hours and minutes, such as 09:05. The cast drops
// fractions, so 59.9 seconds counts as 59. A time GLib cannot represent yields an empty string,
// and the row then shows no time. The text and the date object both belong to this function and
// are freed here.
std::string shortTime(double when) {
  GDateTime* t = g_date_time_new_from_unix_local(static_cast<gint64>(when));
  if (!t) return "";
  char* text = g_date_time_format(t, "%R");
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(t);
  return out;
}

// Runs its action directly inside the click. An action that leads to rebuildFoot() must therefore
// wrap itself in Soon::run, since that removes this very button.
Gtk::Button* pill(const std::string& title, std::function<void()> action) {
  auto* b = Gtk::make_managed<Gtk::Button>(title);
  b->add_css_class("pill");
  b->signal_clicked().connect(std::move(action));
  return b;
}

}  // namespace

HistoryPanel::HistoryPanel(History& history, Favicons& icons, Actions actions, const std::string& searchText)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), list_(history), icons_(icons), actions_(std::move(actions)) {
  add_css_class("history-panel");
  // The framed sheet the other panels sit on: without it the page shows through between the rows.
  add_css_class("tolva-plate");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_size_request(600, -1);

  auto* head = Gtk::make_managed<PlateHead>(tr("History"), [this] {
    if (actions_.close) actions_.close();
  });
  append(*head);

  searchText_.set_property("placeholder-text", Glib::ustring(tr("Search everywhere you have been")));
  searchText_.set_text(searchText);
  // A search entry reports its text after a short pause in typing, so the list is not searched
  // again for every key.
  searchText_.signal_search_changed().connect([this] {
    std::string text = searchText_.get_text();
    searchChanged.emit(text);
    list_.setSearchText(text);
  });
  append(searchText_);

  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The list takes the height of its rows until it reaches 420 pixels, and scrolls from there on.
  scroll_.set_max_content_height(420);
  scroll_.set_propagate_natural_height(true);
  scroll_.set_child(rows_);
  append(scroll_);
  empty_.add_css_class("nothing");
  append(empty_);
  append(foot_);

  foot_.set_margin_bottom(18);
  foot_.set_spacing(10);  // the clearing card and its Back button apart
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(head), static_cast<Gtk::Widget*>(&searchText_),
                            static_cast<Gtk::Widget*>(&scroll_), static_cast<Gtk::Widget*>(&empty_),
                            static_cast<Gtk::Widget*>(&foot_)}) {
    part->set_margin_start(22);
    part->set_margin_end(22);
  }

  list_.changed.connect([this] { rebuild(); });
  // The constructor does not call rebuild() itself. The signal is connected first so that a change
  // raised by this call already fills the panel.
  list_.setSearchText(searchText);
  // Focus only takes once the box is in a shown window; the panel is made before it is placed.
  searchText_.signal_map().connect([this] { searchText_.grab_focus(); });
}

Gtk::Widget* HistoryPanel::makeRow(const HistoryDays::Line& line) {
  const auto& trace = line.trace;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  row->add_css_class("history-row");
  if (line.first) row->add_css_class("first");
  if (line.last) row->add_css_class("last");
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(9);
  row->set_margin_bottom(9);

  auto* mark = Gtk::make_managed<MarkView>(16);
  const std::optional<std::string> host = Favicons::hostOf(trace.url);
  // Without a host there is nothing to look an icon up by, and the tile keeps to its letter. The
  // letter is set in either case, so it is ready whenever no texture is there to draw.
  if (host && !host->empty()) mark->setIcon(icons_.textureFor(*host));
  mark->setLetter(Mark::siteLetter(trace.title, host));
  row->append(*mark);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_hexpand(true);
  // A page without a title shows its key here, so the upper line is not left blank; the key then
  // stands in both lines.
  texts->append(*rowLabel(trace.title.empty() ? trace.key : trace.title, "row-title"));
  auto* key = rowLabel(trace.key, "row-detail");
  // Cut in the middle, so both the start and the end of a long key stay readable.
  key->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  texts->append(*key);
  row->append(*texts);

  auto* time = rowLabel(shortTime(trace.last), "row-time");
  auto* remove = Gtk::make_managed<Gtk::Button>(tr("Remove"));
  remove->add_css_class("quick");
  remove->add_css_class("destructive");
  remove->set_visible(false);
  // The trace belongs to the list and may be gone by the time of the click, so the handler keeps
  // its own copy of the key.
  std::string forgetKey = trace.key;
  remove->signal_clicked().connect([this, forgetKey] {
    // Rebuilding destroys this button: let the click finish first.
    Soon::run([this, forgetKey] { list_.forget(forgetKey); });
  });
  row->append(*time);
  row->append(*remove);

  // The time and the Remove button take turns in the same place: just one of them is visible,
  // depending on whether the pointer is over the row.
  auto hover = Gtk::EventControllerMotion::create();
  hover->signal_enter().connect([row, time, remove](double, double) {
    row->add_css_class("hover");
    time->set_visible(false);
    remove->set_visible(true);
  });
  hover->signal_leave().connect([row, time, remove] {
    row->remove_css_class("hover");
    time->set_visible(true);
    remove->set_visible(false);
  });
  row->add_controller(hover);

  auto click = Gtk::GestureClick::create();
  std::string url = trace.url;
  click->signal_released().connect([this, url](int, double, double) {
    // Copied before closing, since closing may destroy this panel and actions_ with it. Either
    // action may be unset and is then skipped.
    auto go = actions_.go;
    if (actions_.close) actions_.close();
    if (go) go(url);
  });
  row->add_controller(click);
  return row;
}

void HistoryPanel::rebuild() {
  while (auto* child = rows_.get_first_child()) rows_.remove(*child);
  bool firstCaption = true;
  for (const auto& line : list_.lines()) {
    if (line.kind == HistoryDays::Line::Kind::day) {
      auto* caption = rowLabel(line.title, "caption");
      // The first day sits flush with the top of the list; later days get 14 pixels to part them
      // from the entries above.
      caption->set_margin_top(firstCaption ? 0 : 14);
      caption->set_margin_bottom(6);
      firstCaption = false;
      rows_.append(*caption);
      continue;
    }
    // Separators stand only between entries of the same group: three entries get two, and none
    // comes right under a caption.
    if (!line.first) rows_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    rows_.append(*makeRow(line));
  }
  // Asks for the traces rather than the lines. The empty text is fetched afresh on each rebuild,
  // so it follows the list's present state.
  bool any = !list_.traces().empty();
  scroll_.set_visible(any);
  empty_.set_visible(!any);
  empty_.set_text(list_.emptyText());
  rebuildFoot();
}

// Leaves either the count with its Clear… button, or the card of clearing choices with a Back
// button below. Switching goes through setClearing() on the list, not by changing the widgets
// here.
void HistoryPanel::rebuildFoot() {
  while (auto* child = foot_.get_first_child()) foot_.remove(*child);
  if (!list_.clearing()) {
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    auto* count = rowLabel(list_.countText(), "row-detail");
    count->set_hexpand(true);
    bar->append(*count);
    bar->append(*pill(tr("Clear…"), [this] { Soon::run([this] { list_.setClearing(true); }); }));
    foot_.append(*bar);
    return;
  }
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  card->add_css_class("card");
  card->add_css_class("tolva-card");
  // Adds one choice to the card. It captures the card by reference, which holds because it is
  // called only within this function.
  auto line = [&](const std::string& title, const std::string& detail, const std::string& button,
                  std::function<void()> action) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin_start(14);
    row->set_margin_end(14);
    row->set_margin_top(10);
    row->set_margin_bottom(10);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    texts->append(*rowLabel(title, "row-title"));
    texts->append(*rowLabel(detail, "row-detail"));
    row->append(*texts);
    row->append(*pill(button, std::move(action)));
    // The separator comes before a row and only when the card already has one, so the three
    // choices get two separators.
    if (card->get_first_child()) card->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    card->append(*row);
  };
  // The list is given the browser's action and does the clearing itself, whereas the other two
  // choices call their action directly when it is set.
  line(tr("History"), tr("Everywhere you have been"), tr("Clear"), [this] {
    Soon::run([this] { list_.clearHistory(actions_.clearHistory); });
  });
  line(tr("Cookies and sign-ins"), tr("Signs you out of every site"), tr("Sign out of everything"), [this] {
    if (actions_.signOut) actions_.signOut();
  });
  line(tr("Cache"), tr("Only what was fetched to draw pages"), tr("Clear"), [this] {
    if (actions_.clearCache) actions_.clearCache();
  });
  foot_.append(*card);
  auto* back = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
  // An empty label that takes all spare width, which pushes Back to the right end.
  auto* spacer = Gtk::make_managed<Gtk::Label>();
  spacer->set_hexpand(true);
  back->append(*spacer);
  back->append(*pill(tr("Back"), [this] { Soon::run([this] { list_.setClearing(false); }); }));
  foot_.append(*back);
}

}  // namespace tolva
