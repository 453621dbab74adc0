#include "panels/WelcomePanel.h"
#include "controls/DisplayStyle.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/sizegroup.h>

#include "controls/Badge.h"
#include "controls/Segmented.h"
#include "controls/Switch.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

namespace {

using Part = WelcomeImport::Part;

// The panel's own look, over the application's colours.
constexpr const char* welcomeStyle = R"css(
.welcome-panel { background-color: @tolva_base; }
.welcome-name { font-size: 34pt; font-weight: 500; color: @tolva_ink; }
.welcome-tagline { font-size: 14.5pt; color: @tolva_ink_soft; }
.welcome-title { font-size: 26pt; font-weight: 500; color: @tolva_ink; }
.welcome-text { font-size: 14pt; color: @tolva_ink_soft; }
.welcome-plain { font-size: 13pt; color: @tolva_ink_soft; }
.welcome-faint { font-size: 13pt; color: @tolva_ink_soft; }
.welcome-choice-title { font-size: 13.5pt; color: @tolva_ink; }
.welcome-choice-detail { font-size: 11.5pt; color: @tolva_ink_soft; }
.welcome-dot { min-width: 6px; min-height: 6px; border-radius: 3px; background-color: alpha(@tolva_ink_faint, 0.6); }
.welcome-dot.current { background-color: @tolva_ink; }
button.welcome-text-button { background: none; border: none; box-shadow: none; color: @tolva_ink_soft;
  font-size: 13pt; padding: 4px 6px; }
button.welcome-big { border-radius: 999px; padding: 9px 16px; font-size: 13pt; font-weight: 500; border: none;
  box-shadow: none; background: @tolva_raised; color: @tolva_ink; }
button.welcome-big:hover { background: @tolva_wash; }
button.welcome-big.filled { background: @tolva_ink; color: @tolva_base; }
button.welcome-big:disabled { opacity: 0.45; }
button.welcome-way { background: none; border: 1px solid @tolva_hairline; border-radius: 14px; padding: 10px;
  box-shadow: none; transition: background-color 140ms ease-out; }
button.welcome-way:hover { background-color: @tolva_wash; }
button.welcome-way.chosen { background-color: @tolva_raised; border-color: alpha(@tolva_ink, 0.35); }
.welcome-way-title { font-size: 13pt; color: @tolva_ink_soft; }
.chosen .welcome-way-title { font-weight: 500; color: @tolva_ink; }
.welcome-mini { background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 8px;
  min-height: 110px; }
.welcome-mini-dot { min-width: 5px; min-height: 5px; border-radius: 3px; background-color: @tolva_ink_faint; }
.welcome-mini-tab { min-height: 8px; border-radius: 3px; background-color: @tolva_wash; }
.welcome-mini-tab.first { background-color: @tolva_raised; }
.welcome-mini-rule { min-width: 1px; background-color: @tolva_hairline; }
.welcome-handy { font-size: 11pt; font-weight: 500; color: @tolva_ink_soft; letter-spacing: 0.6px; }
.welcome-cap { font-size: 12pt; font-weight: 500; color: @tolva_ink; background-color: @tolva_raised;
  border-radius: 6px; padding: 3px 7px; }
.welcome-key-what { font-size: 13pt; color: @tolva_ink_soft; }
.welcome-check { font-size: 13pt; color: @tolva_ink; }
)css";

void installStyle() { DisplayStyle::install(welcomeStyle, DisplayStyle::overPalette); }

Gtk::Label& label(const std::string& text, const char* css, bool wrap = false) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->add_css_class(css);
  l->set_xalign(0);
  // Wrapped at the page's width: a wide natural width would widen the page past the row of buttons.
  if (wrap) {
    l->set_wrap(true);
    l->set_max_width_chars(1);
  }
  return *l;
}

void big(Gtk::Button& button, const std::string& title, bool filled) {
  button.set_label(title);
  button.add_css_class("welcome-big");
  if (filled) button.add_css_class("filled");
  button.set_cursor(Gdk::Cursor::create("pointer"));
}

// The key caps are the Linux chords; only the descriptions are translated.
struct Key {
  const char* keys;
  const char* what;
};
constexpr Key handy[] = {
    {"Ctrl+T", "New tab — type an address or a search."},
    {"Ctrl+L", "Focus the address field."},
    {"Ctrl+,", "Settings — layout, shield, passwords, updates."},
    {"Ctrl+Shift+S", "Tabs across the top ↔ down the side."},
    {"Ctrl+O", "Keep a link that arrived in a small window."},
};

}  // namespace

WelcomePanel::WelcomePanel(WelcomeFlow& flow) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), flow_(flow) {
  installStyle();
  add_css_class("welcome-panel");
  set_hexpand(true);
  set_vexpand(true);
  set_margin(0);

  stack_.add_css_class("welcome-stack");
  stack_.set_transition_duration(300);
  stack_.set_vexpand(true);
  stack_.set_valign(Gtk::Align::CENTER);
  stack_.set_halign(Gtk::Align::CENTER);
  stack_.set_size_request(pageWidth, -1);
  stack_.set_margin(40);
  stack_.add(greeting(), "0");
  stack_.add(importPage(), "1");
  stack_.add(layoutPage(), "2");
  stack_.add(defaultPage(), "3");
  append(stack_);

  auto* nav = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
  nav->add_css_class("welcome-nav");
  nav->set_halign(Gtk::Align::CENTER);
  nav->set_size_request(pageWidth, -1);
  nav->set_margin_bottom(40);
  for (int i = 0; i < WelcomeFlow::pages; ++i) {
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->add_css_class("welcome-dot");
    dot->set_valign(Gtk::Align::CENTER);
    dots_.append(*dot);
  }
  dots_.set_valign(Gtk::Align::CENTER);
  nav->append(dots_);
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  nav->append(*spacer);
  back_.set_label(tr("Back"));
  back_.add_css_class("welcome-text-button");
  back_.signal_clicked().connect([this] { flow_.back(); });
  skip_.set_label(tr("Skip"));
  skip_.add_css_class("welcome-text-button");
  skip_.signal_clicked().connect([this] { flow_.finish(); });
  primary_.signal_clicked().connect([this] { flow_.next(); });
  big(primary_, tr("Next"), true);
  nav->append(back_);
  nav->append(skip_);
  nav->append(primary_);
  append(*nav);

  // Return is the primary button on every page, wherever the keyboard is inside the panel.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) {
        const auto mods = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                                   Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
        if ((keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) || mods != Gdk::ModifierType{}) return false;
        flow_.next();
        return true;
      },
      false);
  add_controller(keys);

  flowChanged_ = flow_.changed.connect([this] { refresh(); });
  refresh();
}

WelcomePanel::~WelcomePanel() {
  flowChanged_.disconnect();
}

void WelcomePanel::focusPrimary() { primary_.grab_focus(); }

Gtk::Box& WelcomePanel::header(const std::string& title, const std::string& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  box->append(label(title, "welcome-title", true));
  box->append(label(text, "welcome-text", true));
  return *box;
}

Gtk::Widget& WelcomePanel::greeting() {
  // As wide as the other pages: a centred box would be measured down to the tagline's longest word.
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
  auto* badge = Gtk::make_managed<Badge>(72);
  badge->set_name("welcome-badge");
  page->append(*badge);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  auto* name = Gtk::make_managed<Gtk::Label>("Tolva");
  name->add_css_class("welcome-name");
  words->append(*name);
  auto* tagline = Gtk::make_managed<Gtk::Label>(
      tr("Built on WebKitGTK — the engine behind Safari, without Safari’s chrome. Extensions when you want them. "
         "Ads blocked before they load."));
  tagline->add_css_class("welcome-tagline");
  tagline->set_wrap(true);
  tagline->set_max_width_chars(1);
  tagline->set_justify(Gtk::Justification::CENTER);
  tagline->set_margin_start((pageWidth - taglineWidth) / 2);
  tagline->set_margin_end((pageWidth - taglineWidth) / 2);
  words->append(*tagline);
  page->append(*words);
  return *page;
}

Gtk::Widget& WelcomePanel::importPage() {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
  page->append(header(tr("Carry over what you already have."),
                      tr("Passwords go into the keyring on this computer. Bookmarks keep their folders. History is "
                         "only so the address field can finish what you start typing.")));
  nothingFound_.append(label(tr("No Chrome-family browser found — skip ahead."), "welcome-faint", true));
  page->append(nothingFound_);

  controls_.append(sourceRow_);
  struct Row {
    Part part;
    const char* title;
    const char* detail;
  };
  const Row rows[] = {{Part::passwords, "Passwords", "Keyring only — nothing is uploaded"},
                      {Part::bookmarks, "Bookmarks", "Folders included"},
                      {Part::history, "History", "Recent addresses for the address field"}};
  for (const auto& row : rows) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    line->add_css_class("welcome-choice");
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    words->append(label(tr(row.title), "welcome-choice-title"));
    words->append(label(tr(row.detail), "welcome-choice-detail"));
    words->set_hexpand(true);
    line->append(*words);
    auto* on = Gtk::make_managed<Switch>(flow_.wants(row.part));
    on->flipped.connect([this, part = row.part](bool wanted) {
      if (!refreshing_) flow_.setWants(part, wanted);
    });
    switches_[static_cast<size_t>(row.part)] = on;
    line->append(*on);
    controls_.append(*line);
  }
  auto* act = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  big(import_, tr("Import"), true);
  import_.signal_clicked().connect([this] { flow_.bringOver(); });
  act->append(import_);
  act->append(ring_);
  brought_.add_css_class("welcome-plain");
  // What came over may take a long line (a key the keyring did not give): it wraps in the room the page
  // leaves beside the button instead of widening the page past its column.
  brought_.set_wrap(true);
  brought_.set_max_width_chars(1);
  brought_.set_xalign(0);
  brought_.set_hexpand(true);
  import_.set_valign(Gtk::Align::CENTER);
  act->append(brought_);
  controls_.append(*act);
  page->append(controls_);
  return *page;
}

Gtk::Button& WelcomePanel::way(const std::string& title, bool sidebar) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->add_css_class("welcome-way");
  button->set_hexpand(true);
  button->set_cursor(Gdk::Cursor::create("pointer"));
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  auto* mini = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, sidebar ? 0 : 3);
  mini->add_css_class("welcome-mini");
  mini->set_overflow(Gtk::Overflow::HIDDEN);
  auto windowDots = [](int space) {
    auto* dots = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    for (int i = 0; i < 3; ++i) {
      auto* dot = Gtk::make_managed<Gtk::Box>();
      dot->add_css_class("welcome-mini-dot");
      dots->append(*dot);
    }
    dots->set_margin_end(space);
    return dots;
  };
  auto tab = [](bool first, int width) {
    auto* t = Gtk::make_managed<Gtk::Box>();
    t->add_css_class("welcome-mini-tab");
    if (first) t->add_css_class("first");
    if (width > 0) t->set_size_request(width, 8);
    return t;
  };
  if (!sidebar) {
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    strip->set_valign(Gtk::Align::START);
    strip->set_margin(8);
    auto* dots = windowDots(6);
    dots->set_valign(Gtk::Align::CENTER);
    strip->append(*dots);
    for (int i = 0; i < 4; ++i) strip->append(*tab(i == 0, 30));
    mini->append(*strip);
  } else {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->set_margin(8);
    column->set_size_request(62 - 16, -1);
    auto* dots = windowDots(0);
    dots->set_margin_bottom(4);
    dots->set_halign(Gtk::Align::START);
    column->append(*dots);
    for (int i = 0; i < 4; ++i) column->append(*tab(i == 0, 0));
    mini->append(*column);
    auto* rule = Gtk::make_managed<Gtk::Box>();
    rule->add_css_class("welcome-mini-rule");
    mini->append(*rule);
  }
  inside->append(*mini);
  auto& caption = label(title, "welcome-way-title");
  inside->append(caption);
  button->set_child(*inside);
  button->signal_clicked().connect([this, sidebar] { flow_.chooseLayout(sidebar); });
  return *button;
}

Gtk::Widget& WelcomePanel::layoutPage() {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
  page->append(header(tr("Where the tabs live."),
                      tr("A strip across the top, or a column on the left you can tuck away. Change it later with "
                         "Ctrl+Shift+S.")));
  auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  cards->set_homogeneous(true);
  ways_[0] = &way(tr("Across the top"), false);
  ways_[1] = &way(tr("Down the side"), true);
  cards->append(*ways_[0]);
  cards->append(*ways_[1]);
  page->append(*cards);
  auto* marks = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  marks->append(label(tr("Favicons or letters"), "welcome-plain"));
  // Letters first, then icons: the choice's index is the glyph's.
  glyphs_ = Gtk::make_managed<Segmented>(std::vector<std::string>{tr("Letters"), tr("Site icons")},
                                         flow_.glyph() == Glyph::icons ? 1 : 0);
  glyphs_->set_valign(Gtk::Align::CENTER);
  glyphs_->chosen.connect([this](int index) {
    if (!refreshing_) flow_.chooseGlyph(index == 1 ? Glyph::icons : Glyph::letters);
  });
  marks->append(*glyphs_);
  page->append(*marks);
  return *page;
}

Gtk::Widget& WelcomePanel::defaultPage() {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
  page->append(header(tr("Optional: make Tolva home."),
                      tr("Mail, chat, Slack — your desktop sends those clicks to the default browser. That can be "
                         "Tolva, or not.")));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  auto* check = Gtk::make_managed<Gtk::Label>("✓");
  check->add_css_class("welcome-check");
  isDefault_.append(*check);
  isDefault_.append(label(tr("Tolva is already the default"), "welcome-check"));
  row->append(isDefault_);
  big(makeDefault_, tr("Use as default browser"), true);
  makeDefault_.signal_clicked().connect([this] { flow_.makeDefault(); });
  row->append(makeDefault_);
  // Nothing on Linux asks again: the line tells when the desktop did not take the change.
  askedNote_.set_text(tr("The desktop did not take the change"));
  askedNote_.add_css_class("welcome-faint");
  row->append(askedNote_);
  page->append(*row);

  auto* keys = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  // The caps share the widest one's width, so the descriptions start in one line.
  auto caps = Gtk::SizeGroup::create(Gtk::SizeGroup::Mode::HORIZONTAL);
  auto& handyLabel = label(tr("Handy later"), "welcome-handy");
  handyLabel.set_text(Glib::ustring(handyLabel.get_text()).uppercase());
  handyLabel.set_margin_top(6);
  keys->append(handyLabel);
  for (const auto& key : handy) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* cap = Gtk::make_managed<Gtk::Label>(key.keys);
    cap->add_css_class("welcome-cap");
    auto* frame = Gtk::make_managed<Gtk::Box>();
    frame->set_size_request(44, -1);
    frame->set_hexpand(false);  // the description takes the rest of the line, not the cap
    cap->set_hexpand(true);
    cap->set_halign(Gtk::Align::CENTER);
    cap->set_valign(Gtk::Align::CENTER);  // beside a description that wraps, the cap keeps its height
    frame->append(*cap);
    caps->add_widget(*frame);
    line->append(*frame);
    auto& what = label(tr(key.what), "welcome-key-what", true);
    what.set_hexpand(true);
    line->append(what);
    keys->append(*line);
  }
  page->append(*keys);
  return *page;
}

void WelcomePanel::refreshSources() {
  auto found = flow_.sources();
  if (sourcesDrawn_ && found == shownSources_) return;
  sourcesDrawn_ = true;
  shownSources_ = found;
  while (Gtk::Widget* child = sourceRow_.get_first_child()) sourceRow_.remove(*child);
  sources_ = nullptr;
  if (found.size() == 1) {
    sourceRow_.append(label(tr("From %@", {found.front().name}), "welcome-plain"));
  } else if (found.size() > 1) {
    std::vector<std::string> names;
    for (const auto& source : found) names.push_back(source.name);
    sources_ = Gtk::make_managed<Segmented>(names, 0);
    sources_->chosen.connect([this](int index) {
      if (!refreshing_ && index >= 0 && index < static_cast<int>(shownSources_.size()))
        flow_.pick(shownSources_[static_cast<size_t>(index)]);
    });
    sourceRow_.append(*sources_);
  }
}

void WelcomePanel::refresh() {
  refreshing_ = true;
  const int page = flow_.page();
  const std::string name = std::to_string(page);
  if (std::string(stack_.get_visible_child_name()) != name) {
    stack_.set_transition_type(flow_.forward() ? Gtk::StackTransitionType::SLIDE_LEFT
                                               : Gtk::StackTransitionType::SLIDE_RIGHT);
    stack_.set_visible_child(name);
  }
  int i = 0;
  for (Gtk::Widget* dot = dots_.get_first_child(); dot; dot = dot->get_next_sibling(), ++i) {
    if (i == page) dot->add_css_class("current");
    else dot->remove_css_class("current");
  }
  back_.set_visible(flow_.showsBack());
  skip_.set_visible(flow_.showsSkip());
  primary_.set_label(flow_.onLastPage() ? tr("Open Tolva") : tr("Next"));

  // Import page.
  refreshSources();
  const bool any = !shownSources_.empty();
  nothingFound_.set_visible(!any);
  controls_.set_visible(any);
  if (any && sources_) {
    // The picked browser, or the first while none is picked.
    int index = 0;
    if (auto from = flow_.source())
      for (size_t i = 0; i < shownSources_.size(); ++i)
        if (shownSources_[i] == *from) index = static_cast<int>(i);
    sources_->setChosen(index);
  }
  for (Part part : {Part::passwords, Part::bookmarks, Part::history})
    switches_[static_cast<size_t>(part)]->setOn(flow_.wants(part));
  import_.set_label(flow_.bringing() ? tr("Importing…") : tr("Import"));
  import_.set_sensitive(flow_.canImport());
  ring_.set_visible(flow_.bringing());
  ring_.set_spinning(flow_.bringing());
  brought_.set_visible(flow_.brought().has_value());
  brought_.set_text(flow_.brought().value_or(""));

  // Layout page.
  const bool sidebar = flow_.sidebar();
  for (int w = 0; w < 2; ++w) {
    if ((w == 1) == sidebar) ways_[static_cast<size_t>(w)]->add_css_class("chosen");
    else ways_[static_cast<size_t>(w)]->remove_css_class("chosen");
  }
  glyphs_->setChosen(flow_.glyph() == Glyph::icons ? 1 : 0);

  // Default-browser page.
  isDefault_.set_visible(flow_.isDefault());
  makeDefault_.set_visible(!flow_.isDefault());
  askedNote_.set_visible(!flow_.isDefault() && flow_.asked());
  refreshing_ = false;
}

}  // namespace tolva
