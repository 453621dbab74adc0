/*
 * Shows the saved logins grouped by site, lets the user add, reveal, copy and remove them, and
 * brings more in from another browser or a CSV file. The saved logins and the search text stay in
 * the model: handlers here call the model, its savedChanged and searchTextChanged signals call
 * rebuild(), and the list is built anew from matchingLogins(). The import section has its own
 * path, from the import's changed signal to rebuildImport(), and shares the count label with the
 * list. Account rows work through Reveal objects held in reveals_, so the rows must be taken down
 * before that vector is cleared.
 */
#include "panels/PasswordsPanel.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/separator.h>

#include <algorithm>

#include "browser/welcome/BrowserImport.h"
#include "controls/DisplayStyle.h"
#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "panels/MarkView.h"
#include "panels/PlateHead.h"
#include "places/Favicons.h"
#include "places/Mark.h"
#include "passwords/CsvImport.h"

namespace tolva {

namespace {

// A site's header: the whole width takes the click; filled while open, washed under the pointer.
const char* passwordsStyle = R"css(
button.password-site { padding: 10px 14px; border-radius: 0; transition: background-color 140ms ease-out; }
button.password-site:hover { background-color: @tolva_wash; }
button.password-site.open { background-color: alpha(@tolva_raised, 0.6); }
.password-site-host { font-size: 13pt; color: @tolva_ink; }
.password-site-chevron { color: @tolva_ink_soft; }
.password-account { padding: 7px 10px; border-radius: 8px; transition: background-color 140ms ease-out; }
.password-account.hover { background-color: @tolva_wash; }
.password-user { font-size: 12pt; color: @tolva_ink; }
.password-user.unnamed { color: @tolva_ink_faint; }
.password-secret { font-size: 10pt; color: @tolva_ink_soft; }
.password-secret.shown { font-size: 12.5pt; color: @tolva_ink; }
button.tolva-quick.password-action { color: @tolva_ink; }
button.tolva-quick.password-remove { color: alpha(#ff3b30, 0.75); }
@keyframes password-quick-in { from { opacity: 0; } to { opacity: 1; } }
.password-account button.tolva-quick.coming { animation: password-quick-in 140ms ease-out 1; }
.password-account button.tolva-quick.going { opacity: 0; transition: opacity 140ms ease-out; }
)css";

// Cuts spaces and tabs off both ends and leaves those inside; text of nothing but blanks gives an
// empty string. For " ann b" followed by a tab, the first kept position is 1 and the last is 5, so
// five characters are copied: "ann b".
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

// Counts characters, not bytes, then holds the number between 6 and 12, so a very short or very
// long password does not show its length: 3 characters give 6 bullets, 9 give 9, 20 give 12.
std::string PasswordsPanel::bullets(const std::string& password) {
  long n = std::clamp<long>(g_utf8_strlen(password.c_str(), -1), 6, 12);
  std::string out;
  for (long i = 0; i < n; ++i) out += "\u2022";
  return out;
}

// Two or more accounts are told as a number. A single account is told by its username, but only
// while the site is closed, since the open site lists that name in its own row. A site with one
// unnamed account, or none, gets an empty note.
std::string PasswordsPanel::siteNote(const SiteRow& row, bool open) {
  if (row.logins.size() >= 2) return tr("%lld accounts", {std::to_string(row.logins.size())});
  if (row.logins.size() == 1 && !row.logins[0].user.empty() && !open) return row.logins[0].user;
  return "";
}

// `anySaved` is about everything saved, not the search result: with logins saved, an empty list is
// put down to the search.
std::string PasswordsPanel::emptyText(bool anySaved) {
  return anySaved ? tr("Nothing matches.")
                  : tr("Nothing kept yet. Sign in somewhere and say yes, or bring yours in below.");
}

std::string PasswordsPanel::countText(std::size_t saved) {
  return saved == 1 ? tr("1 password") : tr("%lld passwords", {std::to_string(saved)});
}

std::string PasswordsPanel::readingText(const std::string& browser) { return tr("Reading %@…", {browser}); }

std::string PasswordsPanel::csvFilesText() {
  return tr("A passwords export, as Chrome or Google Password Manager write it.");
}

std::string PasswordsPanel::importNote(bool browsersOffered) {
  if (browsersOffered)
    return tr("Your keyring may ask once for that browser's key. Nothing is changed there; everything lands in your own keyring, under Tolva.");
  return tr("Nothing is changed in the file; everything lands in your own keyring, under Tolva.");
}

// Uses the same host parser as save(), so the Save button is enabled for just the input save()
// accepts. The password is not trimmed: one made of spaces counts as filled in.
bool PasswordsPanel::canSave(const std::string& site, const std::string& password) {
  return !CsvImport::hostFromAddress(site).empty() && !password.empty();
}

PasswordsPanel::PasswordsPanel(Passwords& model, Reveal::Ask askOwner, std::function<void()> close,
                               BrowserImport* import, Favicons* icons)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14),
      model_(model),
      askOwner_(std::move(askOwner)),
      close_(std::move(close)),
      addButton_(tr("Add"), true, [this] { setAdding(!adding_); }),
      saveButton_(tr("Save"), true, [this] { save(); }),
      import_(import),
      icons_(icons),
      csvButton_(tr("CSV file…"), false, [this] { chooseCsv(); }) {
  DisplayStyle::install(passwordsStyle);
  add_css_class("passwords-panel");
  // The framed sheet the other panels sit on: without it the page shows through behind the text.
  add_css_class("tolva-plate");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_size_request(620, -1);

  auto* head = Gtk::make_managed<PlateHead>(tr("Passwords"), [this] {
    if (close_) close_();
  });
  append(*head);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
  g_object_set(searchText_.gobj(), "placeholder-text", tr("Search sites and accounts").c_str(), nullptr);
  searchText_.set_hexpand(true);
  searchText_.set_text(model_.searchText());
  searchText_.signal_search_changed().connect([this] { model_.setSearchText(searchText_.get_text()); });
  top->append(searchText_);
  top->append(addButton_);
  append(*top);

  auto* firstRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  site_.set_placeholder_text(tr("Site"));
  user_.set_placeholder_text(tr("Username"));
  site_.set_hexpand(true);
  user_.set_hexpand(true);
  for (Gtk::Widget* field : {static_cast<Gtk::Widget*>(&site_), static_cast<Gtk::Widget*>(&user_),
                             static_cast<Gtk::Widget*>(&password_)})
    field->add_css_class("control-field");
  firstRow->append(site_);
  firstRow->append(user_);
  auto* secondRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  password_.property_placeholder_text() = tr("Password");
  password_.set_hexpand(true);
  // Enter in the password field saves as the button does. It does not pass through the button's
  // enabled state, which is why save() checks the input again.
  g_signal_connect(password_.gobj(), "activate",
                   G_CALLBACK(+[](GtkPasswordEntry*, gpointer self) { static_cast<PasswordsPanel*>(self)->save(); }),
                   this);
  secondRow->append(password_);
  secondRow->append(saveButton_);
  form_.append(*firstRow);
  form_.append(*secondRow);
  auto check = [this] { saveButton_.set_sensitive(canSave(site_.get_text(), password_.get_text())); };
  site_.signal_changed().connect(check);
  password_.signal_changed().connect(check);
  append(form_);

  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroll_.set_max_content_height(400);
  scroll_.set_propagate_natural_height(true);
  rows_.add_css_class("card");
  scroll_.set_child(rows_);
  append(scroll_);
  empty_.add_css_class("dim-label");
  // Wrapped at the panel's width: a longer language would widen the panel.
  empty_.set_wrap(true);
  empty_.set_max_width_chars(1);
  empty_.set_justify(Gtk::Justification::CENTER);
  append(empty_);

  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  section->add_css_class("password-import");
  auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* bring = Gtk::make_managed<Gtk::Label>(tr("Bring in from"));
  bring->add_css_class("dim-label");
  foot->append(*bring);
  foot->append(sourcesBox_);
  foot->append(csvButton_);
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  foot->append(*spacer);
  foot->append(ring_);
  count_.set_xalign(1);
  count_.add_css_class("dim-label");
  foot->append(count_);
  section->append(*foot);
  note_.add_css_class("dim-label");
  note_.set_wrap(true);
  note_.set_max_width_chars(60);
  note_.set_xalign(0);
  section->append(note_);
  section->set_margin_bottom(18);
  append(*section);
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(head), static_cast<Gtk::Widget*>(top),
                            static_cast<Gtk::Widget*>(&form_), static_cast<Gtk::Widget*>(&scroll_),
                            static_cast<Gtk::Widget*>(&empty_), static_cast<Gtk::Widget*>(section)}) {
    part->set_margin_start(22);
    part->set_margin_end(22);
  }
  // The model and the import are borrowed and may live longer than the panel, so the connections
  // are kept for the destructor to cut.
  if (import_) connections_.push_back(import_->changed.connect([this] { rebuildImport(); }));

  connections_.push_back(model_.savedChanged.connect([this] { rebuild(); }));
  connections_.push_back(model_.searchTextChanged.connect([this] { rebuild(); }));
  setAdding(false);
  rebuild();
  rebuildImport();
  searchText_.grab_focus();
}

PasswordsPanel::~PasswordsPanel() {
  // The handlers hold a bare pointer to the panel; left connected, the next change of the model
  // would call into a destroyed widget.
  for (auto& c : connections_) c.disconnect();
}

// There is one open host at most, so opening a site closes the one before it. The host is kept
// even when a search filters its site out: once the site matches again, it comes back open.
void PasswordsPanel::toggle(const std::string& host) {
  if (open_ == host) open_.reset();
  else open_ = host;
  rebuild();
}

// Opens or closes the add form. The fields are emptied both ways, so neither a saved nor an
// abandoned password stays in them.
void PasswordsPanel::setAdding(bool on) {
  adding_ = on;
  addButton_.set_label(on ? tr("Cancel") : tr("Add"));
  if (on) addButton_.remove_css_class("filled");
  else addButton_.add_css_class("filled");
  site_.set_text("");
  user_.set_text("");
  password_.set_text("");
  // Set by hand because clearing fields that were already empty sends no change signal, and the
  // check would not run.
  saveButton_.set_sensitive(false);
  form_.set_visible(on);
  if (on) site_.grab_focus();
}

// Stores the host taken from the typed address, not the address itself. The username loses its
// outer blanks; the password is kept exactly as typed, since blanks may belong to it. Incomplete
// input changes nothing and leaves the form open.
void PasswordsPanel::save() {
  const std::string host = CsvImport::hostFromAddress(site_.get_text());
  const std::string password = password_.get_text();
  if (host.empty() || password.empty()) return;
  model_.keep(host, trimmed(user_.get_text()), password);
  setAdding(false);
}

// Browsers are looked for afresh each time: one installed meanwhile shows up. The buttons stay while the
// browsers do, so the keyboard focus stays on the one pressed.
void PasswordsPanel::rebuildImport() {
  // False when there is no import object at all; the name of the browser being read is
  // dereferenced below only when this is true.
  const bool busy = import_ && import_->importing();
  std::vector<std::string> names;
  if (import_)
    for (const auto& source : import_->sources()) names.push_back(source.name);
  std::vector<std::string> shown;
  for (const auto& [name, button] : sourceButtons_) shown.push_back(name);
  // Compares names in order, so a browser that came, went or moved makes new buttons.
  // sourceButtons_ holds plain pointers to widgets owned by sourcesBox_, so both are emptied
  // together.
  if (names != shown) {
    while (auto* child = sourcesBox_.get_first_child()) sourcesBox_.remove(*child);
    sourceButtons_.clear();
    for (const auto& name : names) {
      // Browser names are shown as written.
      auto* button = Gtk::make_managed<Pill>(name, false, [this, name] {
        pressed_ = name;
        // The passwords panel brings in passwords, and tells in its own words what came.
        if (import_) import_->start(name, BrowserImport::Parts{false, false, true}, BrowserImport::passwordsSummary);
      });
      button->add_css_class("import-source");
      // Pressed again from the keyboard, the browser is read again: the click leaves the focus on it.
      button->set_focus_on_click(true);
      sourcesBox_.append(*button);
      sourceButtons_.emplace_back(name, button);
    }
  }
  for (const auto& [name, button] : sourceButtons_) {
    button->set_sensitive(!busy);
    // Disabled while reading, the pressed button lost the focus: it gets it back when the reading ends.
    auto* root = get_root();
    // Focus is given back only when nothing else in the window has it, so a user who moved on to
    // another field is not pulled away.
    if (!busy && name == pressed_ && root && !root->get_focus()) button->grab_focus();
  }
  if (!busy) pressed_.clear();
  note_.set_text(importNote(!sourceButtons_.empty()));
  csvButton_.set_sensitive(!busy);
  ring_.set_visible(busy);
  ring_.set_spinning(busy);
  count_.set_text(busy ? readingText(*import_->importing()) : countText(model_.saved().size()));
}

// Opens the file dialog and returns at once; the answer arrives later in the response handler. The
// chooser is kept in a member because a local reference would be dropped at the end of this
// method, taking the dialog with it.
void PasswordsPanel::chooseCsv() {
  chooser_ = Gtk::FileChooserNative::create(tr("Import"), Gtk::FileChooser::Action::OPEN, tr("Import"), "");
  if (auto* root = dynamic_cast<Gtk::Window*>(get_root())) chooser_->set_transient_for(*root);
  chooser_->set_modal(true);
  auto filter = Gtk::FileFilter::create();
  filter->add_mime_type("text/csv");
  filter->add_mime_type("text/plain");
  filter->add_pattern("*.csv");
  // The chooser has no line of its own for a message: the filter's name is where GTK shows one.
  filter->set_name(csvFilesText());
  chooser_->add_filter(filter);
  chooser_->signal_response().connect([this](int response) {
    if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
      if (auto file = chooser_->get_file()) model_.importCSVFile(file->get_path());
    }
  });
  chooser_->show();
}

// Builds one account's row and returns it managed, for the caller's box to own. The Reveal behind
// it is owned by reveals_, while the row's handlers hold it by plain pointer; the two must be
// dropped together, the row first.
Gtk::Widget* PasswordsPanel::account(const Login& login) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
  row->add_css_class("password-account");
  auto* name = Gtk::make_managed<Gtk::Label>(login.user.empty() ? tr("No username") : login.user);
  name->add_css_class("password-user");
  if (login.user.empty()) name->add_css_class("unnamed");
  name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  name->set_size_request(120, -1);
  name->set_xalign(0);
  row->append(*name);
  auto* secret = Gtk::make_managed<Gtk::Label>(bullets(login.password));
  secret->add_css_class("monospace");
  secret->add_css_class("password-secret");
  secret->set_hexpand(true);
  secret->set_xalign(0);
  secret->set_margin_end(8);
  row->append(*secret);

  reveals_.push_back(std::make_unique<Reveal>(login.host, askOwner_));
  Reveal* reveal = reveals_.back().get();
  auto* show = Gtk::make_managed<Gtk::Button>(tr("Show"));
  auto* copy = Gtk::make_managed<Gtk::Button>(tr("Copy"));
  auto* remove = Gtk::make_managed<Gtk::Button>(tr("Remove"));
  for (auto* b : {show, copy, remove}) {
    b->add_css_class("tolva-quick");
    b->add_css_class(b == remove ? "password-remove" : "password-action");
    b->set_valign(Gtk::Align::CENTER);
    b->set_visible(false);
    row->append(*b);
  }
  // The buttons stand out only while the row is under the pointer or its password is shown; they fade in
  // and out as the row's wash does.
  auto hovering = std::make_shared<bool>(false);
  // Shared, because `present` is copied into several handlers and the timer reads the counter too:
  // all of them must see the same counter and hover flag.
  auto turn = std::make_shared<unsigned>(0);
  // Brings the three buttons in line with the pointer and the reveal. Calls are numbered so that a
  // late timer can tell it is outdated: leaving the row as call 5 starts a timer that remembers 5;
  // if the pointer returns within 140 ms, that is call 6 and the timer hides nothing.
  auto present = [reveal, hovering, turn, row, show, copy, remove] {
    const bool on = *hovering || reveal->shown();
    const unsigned now = ++*turn;
    for (auto* b : {show, copy, remove}) {
      b->remove_css_class("going");
      if (on) {
        if (!b->get_visible()) {
          b->remove_css_class("coming");
          b->add_css_class("coming");
          b->set_visible(true);
        }
      } else if (b->get_visible()) {
        b->add_css_class("going");
      }
    }
    if (on) return;
    // The wait matches the 140 ms fade in the style, since hiding at once would cut it off. Tying
    // the timer to the row drops it when a rebuild destroys the row, so it does not reach for
    // deleted buttons.
    Glib::signal_timeout().connect_once(sigc::track_obj([turn, now, show, copy, remove] {
      if (*turn != now) return;
      for (auto* b : {show, copy, remove}) {
        b->set_visible(false);
        b->remove_css_class("going");
      }
    }, *row), 140);
  };
  present();
  auto hover = Gtk::EventControllerMotion::create();
  hover->signal_enter().connect([row, hovering, present](double, double) {
    *hovering = true;
    row->add_css_class("hover");
    present();
  });
  hover->signal_leave().connect([row, hovering, present] {
    *hovering = false;
    row->remove_css_class("hover");
    present();
  });
  row->add_controller(hover);
  // The password reaches the label only while shown; hidden again it is replaced by bullets.
  reveal->changed.connect([reveal, secret, show, login, present] {
    // The login is held by value: the list it was read from is local to rebuild() and gone by the
    // time of a click.
    secret->set_text(reveal->shown() ? login.password : bullets(login.password));
    secret->set_selectable(reveal->shown());
    if (reveal->shown()) secret->add_css_class("shown");
    else secret->remove_css_class("shown");
    show->set_label(reveal->shown() ? tr("Hide") : tr("Show"));
    // A shown password keeps the buttons up after the pointer has left, so Hide stays in reach.
    present();
  });
  reveal->refused.connect([this](const std::string& why) { model_.announce(why); });
  show->signal_clicked().connect([reveal] { reveal->toggle(); });
  copy->signal_clicked().connect([this, login] { model_.copyPassword(login); });
  // Removing rebuilds the rows and so destroys this button: let the click finish first.
  remove->signal_clicked().connect([this, login] { Soon::run([this, login] { model_.forget(login); }); });
  return row;
}

// Throws the list away and builds it again, so no row needs updating in place. The cost is that a
// shown password turns back to bullets whenever the saved logins or the search change.
void PasswordsPanel::rebuild() {
  while (auto* child = rows_.get_first_child()) rows_.remove(*child);
  reveals_.clear();  // rows that go hide their passwords
  const auto rows = model_.matchingLogins();
  scroll_.set_visible(!rows.empty());
  empty_.set_visible(rows.empty());
  empty_.set_text(emptyText(!model_.saved().empty()));
  if (!import_ || !import_->importing()) count_.set_text(countText(model_.saved().size()));
  bool first = true;
  for (const auto& site : rows) {
    if (!first) {
      auto* rule = Gtk::make_managed<Gtk::Separator>();
      rule->set_margin_start(14);
      rows_.append(*rule);
    }
    first = false;
    const bool isOpen = open_ == site.host;
    auto* header = Gtk::make_managed<Gtk::Button>();
    header->add_css_class("flat");
    header->add_css_class("password-site");
    if (isOpen) header->add_css_class("open");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    // The site's tile: its icon when one is kept, else its letter.
    auto* mark = Gtk::make_managed<MarkView>(16);
    mark->add_css_class("password-site-mark");
    if (icons_ && !site.host.empty()) mark->setIcon(icons_->textureFor(site.host));
    mark->setLetter(Mark::letterFor(site.host));
    mark->set_valign(Gtk::Align::CENTER);
    line->append(*mark);
    auto* host = Gtk::make_managed<Gtk::Label>(site.host);
    host->set_ellipsize(Pango::EllipsizeMode::END);
    host->add_css_class("password-site-host");
    line->append(*host);
    auto* note = Gtk::make_managed<Gtk::Label>(siteNote(site, isOpen));
    note->add_css_class("dim-label");
    note->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    note->set_hexpand(true);
    note->set_xalign(0);
    note->set_margin_end(8);
    line->append(*note);
    // A small chevron that points down while the site is open.
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name(isOpen ? "go-down-symbolic" : "go-next-symbolic");
    chevron->set_pixel_size(9);
    chevron->add_css_class("password-site-chevron");
    line->append(*chevron);
    header->set_child(*line);
    header->signal_clicked().connect([this, h = site.host] { toggle(h); });
    rows_.append(*header);
    // Account rows, and with them the Reveal objects, exist only for the open site; a closed one
    // shows its header alone.
    if (isOpen) {
      auto* accounts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
      accounts->set_margin_start(30);
      accounts->set_margin_end(6);
      accounts->set_margin_top(4);
      accounts->set_margin_bottom(4);
      for (const auto& login : site.logins) accounts->append(*account(login));
      rows_.append(*accounts);
    }
  }
}

}  // namespace tolva
