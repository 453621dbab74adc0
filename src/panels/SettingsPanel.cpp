/*
 * Draws the settings panel: chips choose a page, and the page's rows, computed afresh from the
 * preferences and facts, become cards of controls. Switches and choices report through flipped()
 * and chose(), which write the preference or, for a switch not stored there, call a service, and
 * then ask later() for one refresh when the loop is idle. refresh() changes the existing widgets
 * in place while the rows keep their shape, and otherwise builds the page again. shown_ ties the
 * two together: it holds, card by card and row by row, what was last drawn and the widgets that
 * can be updated.
 */
#include "panels/SettingsPanel.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include "browser/settings/AboutPageModel.h"
#include "browser/settings/DownloadsPageModel.h"
#include "browser/settings/GeneralPageModel.h"
#include "browser/settings/PasswordsPageModel.h"
#include "browser/settings/PrivacyPageModel.h"
#include "browser/settings/TabsPageModel.h"
#include "controls/Badge.h"
#include "controls/Chip.h"
#include "controls/ControlsStyle.h"
#include "controls/Pill.h"
#include "controls/Segmented.h"
#include "controls/SettingLine.h"
#include "controls/Spinner.h"
#include "controls/Switch.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Soon.h"
#include "panels/PlateHead.h"

namespace tolva {

namespace {

using SettingsPage = SettingsPanelModel::Page;
using Control = SettingsRow::Control;

// Finds a switch's setting by its key, or gives null when the key is none of these; flipped() then
// turns to the flip service. A new boolean preference has to be added to this list before a row
// can switch it directly.
Preferences::Setting<bool>* boolSetting(Preferences& p, const std::string& key) {
  for (Preferences::Setting<bool>* s :
       {&p.bench, &p.sidebar, &p.chromeBottom, &p.sideHides, &p.sleepsTabs, &p.showsReading, &p.shielded,
        &p.sponsorBlock, &p.youtubeAds, &p.passkeys, &p.asksWhereToSave, &p.savesPasswords, &p.fillsPasswords,
        &p.autocorrect, &p.autoScroll, &p.fastPages, &p.peeksLinks, &p.littleLinks, &p.bookmarksBar, &p.showsLinks,
        &p.floatFlicks, &p.floatsAway, &p.floatsOnLeave, &p.installsUpdates, &p.usesSpaces})
    if (s->key() == key) return s;
  return nullptr;
}

std::string languageNow() { return InterfaceLanguage::chosenCode().value_or(""); }

}  // namespace

SettingsPanel::SettingsPanel(Preferences& prefs, std::unique_ptr<SettingsPanelModel> model, Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), prefs_(prefs), model_(std::move(model)), services_(std::move(services)) {
  ControlsStyle::install();
  add_css_class("settings-panel");
  add_css_class("tolva-plate");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_size_request(720, 540);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
  head->set_margin_start(22);
  head->set_margin_end(22);
  head->set_margin_bottom(14);
  auto* top = Gtk::make_managed<PlateHead>(SettingsPanelModel::keyed("settings.title", "Settings"), [this] {
    if (services_.close) services_.close();
  });
  // Relies on PlateHead's order: the close button is its last child and the title its first.
  // title_ is kept because refresh() rewrites it in a new language.
  if (Gtk::Widget* done = top->get_last_child()) done->set_tooltip_text(tr("Done   esc"));
  title_ = dynamic_cast<Gtk::Label*>(top->get_first_child());
  head->append(*top);
  // The page chips take a second row where a language's names do not fit one: a row that scrolled without
  // a bar hid the last pages ("About") from anyone who did not know to scroll it.
  head->append(chips_);
  append(*head);

  auto* hairline = Gtk::make_managed<Gtk::Box>();
  hairline->add_css_class("tolva-rule");
  hairline->set_size_request(-1, 1);
  append(*hairline);

  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
  scroll_.set_vexpand(true);
  page_.set_margin_start(22);
  page_.set_margin_end(22);
  page_.set_margin_top(22);
  page_.set_margin_bottom(22);
  scroll_.set_child(page_);
  append(scroll_);

  model_->changed.connect([this](SettingsPage) {
    // chipList_ was filled in the order of pages(), so one index serves both.
    for (size_t i = 0; i < chipList_.size(); ++i) chipList_[i]->setOn(SettingsPanelModel::pages()[i] == model_->page());
    rebuild();
    scroll_.get_vadjustment()->set_value(0);
  });
  // The change is announced before it is stored and applied: look after it has happened.
  prefsWatch_ = prefs_.changed.connect([this](const std::string&) { later(); });
  buildChips();
  rebuild();
}

// Both handlers hold a bare pointer to the panel. The preferences are borrowed and may outlive it,
// and an idle refresh may still be waiting.
SettingsPanel::~SettingsPanel() {
  prefsWatch_.disconnect();
  pending_.disconnect();
}

// Gathers requests: while a refresh is waiting, further calls do nothing. A flipped switch can ask
// twice, through prefs_.changed and at the end of flipped(), and the page is still refreshed once.
// Returning false ends the idle handler, which lets a later call queue a new one.
void SettingsPanel::later() {
  if (pending_.connected()) return;
  pending_ = Glib::signal_idle().connect(
      [this] {
        refresh();
        return false;
      },
      Soon::priority);
}

void SettingsPanel::buildChips() {
  while (auto* child = chips_.get_first_child()) chips_.remove(*child);
  chipList_.clear();
  std::vector<int> widths;
  for (SettingsPage page : SettingsPanelModel::pages()) {
    auto* chip = Gtk::make_managed<Chip>(SettingsPanelModel::title(page), page == model_->page(),
                                         [this, page] { model_->choose(page); });
    chip->set_name(SettingsPanelModel::rawValue(page));
    int minimum = 0, natural = 0, minBase = 0, natBase = 0;
    chip->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minBase, natBase);
    widths.push_back(natural);
    chipList_.push_back(chip);
  }
  // As many chips to a row as fit the panel, the rows as even as the count allows, each chip at its own
  // width with the same gap after it: no lone last chip, no gaps stretched to line up with the row above.
  const std::size_t perRow = SettingsPanelModel::chipsPerRow(widths, chipRoom, chipGap);
  Gtk::Box* row = nullptr;
  for (std::size_t i = 0; i < chipList_.size(); ++i) {
    // Starts a row at each multiple of perRow, which must be at least 1. With seven chips and four
    // to a row, rows start at 0 and 4 and hold four and three.
    if (i % perRow == 0) {
      row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, chipGap);
      chips_.append(*row);
    }
    row->append(*chipList_[i]);
  }
}

// Works out what the page should show now and touches no page widgets, so refresh() can compare
// the result with shown_. Without a facts callback the rows are made from default facts.
std::vector<SettingsCard> SettingsPanel::cardsNow() {
  const SettingsFacts facts = services_.facts ? services_.facts() : SettingsFacts{};
  switch (model_->page()) {
    case SettingsPage::general: return {GeneralPageModel::rows(prefs_, facts)};
    case SettingsPage::tabs: return {TabsPageModel::rows(prefs_)};
    case SettingsPage::extensions:
      if (services_.extensionsPage) return {};
      return {{{tr("Extensions"), tr("Add, switch off and remove them from the Extensions menu"), Control::none}}};
    case SettingsPage::passwords: return PasswordsPageModel::cards(prefs_, facts);
    case SettingsPage::downloads: return {DownloadsPageModel::rows(prefs_, facts.home)};
    case SettingsPage::privacy: return PrivacyPageModel::cards(prefs_, facts);
    case SettingsPage::about: return AboutPageModel::cards(prefs_, facts);
  }
  return {};
}

// The same rows in the same language are updated in place. The panel's widget name records the
// language the page was built in, so a change of language rebuilds the page even when the rows
// match, and renews the title and chips with it.
void SettingsPanel::refresh() {
  auto cards = cardsNow();
  if (sameShape(cards) && std::string(get_name()) == languageNow()) update(cards);
  else {
    if (title_) title_->set_text(SettingsPanelModel::keyed("settings.title", "Settings"));
    buildChips();
    rebuild();
  }
}

// Removes the page's widgets and makes them anew. shown_ is emptied with them, as it points to
// widgets that are gone.
void SettingsPanel::rebuild() {
  set_name(languageNow());
  while (auto* child = page_.get_first_child()) page_.remove(*child);
  shown_.clear();
  if (model_->page() == SettingsPage::about) {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    header->add_css_class("settings-about");
    header->set_margin_bottom(2);
    auto* badge = Gtk::make_managed<Badge>(34);
    badge->set_name("about-badge");
    header->append(*badge);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    lines->set_valign(Gtk::Align::CENTER);
    header->append(*lines);
    const SettingsFacts facts = services_.facts ? services_.facts() : SettingsFacts{};
    struct Text {
      std::string text;
      const char* css;
    };
    for (const Text& line : {Text{tr("Tolva"), "tolva-plate-title"}, Text{"Толва", "tolva-soft"},
                             Text{tr("version %@", {facts.version}), "tolva-soft"},
                             Text{tr("© 2026 the Tolva authors"), "tolva-faint"},
                             Text{tr("Published by the Tolva project"), "tolva-faint"}}) {
      auto* label = Gtk::make_managed<Gtk::Label>(line.text);
      label->set_xalign(0);
      label->add_css_class(line.css);
      lines->append(*label);
    }
    page_.append(*header);
  }
  if (model_->page() == SettingsPage::extensions && services_.extensionsPage)
    if (Gtk::Widget* extensions = services_.extensionsPage()) page_.append(*extensions);
  for (const SettingsCard& card : cardsNow()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->add_css_class("tolva-card");
    box->add_css_class("settings-card");
    std::vector<Shown> rows;
    for (size_t i = 0; i < card.size(); ++i) {
      // A field stands directly under the row before it, with no rule between, so the two read as
      // one.
      if (i > 0 && card[i].control != Control::field) {
        auto* rule = Gtk::make_managed<Gtk::Box>();
        rule->add_css_class("tolva-rule");
        rule->set_size_request(-1, 1);
        rule->set_margin_start(14);
        box->append(*rule);
      }
      // shown_ has to match the cards index for index, which sameShape() and update() count on; so
      // a row is recorded even when it has nothing to update.
      Shown shown;
      shown.row = card[i];
      box->append(*makeRow(card[i], shown));
      rows.push_back(shown);
    }
    page_.append(*box);
    shown_.push_back(std::move(rows));
  }
}

// Makes the widget for one row and notes in `shown` the parts update() may change later. Handlers
// copy the key, because the row belongs to a list that ends with rebuild()'s loop.
Gtk::Widget* SettingsPanel::makeRow(const SettingsRow& row, Shown& shown) {
  Gtk::Widget* control = nullptr;
  switch (row.control) {
    case Control::toggle: {
      auto* s = Gtk::make_managed<Switch>(row.on);
      s->flipped.connect([this, key = row.key](bool on) { flipped(key, on); });
      shown.toggle = s;
      control = s;
      break;
    }
    case Control::choice: {
      auto* s = Gtk::make_managed<Segmented>(row.options, row.chosen, false);
      s->chosen.connect([this, key = row.key](int index) { chose(key, index); });
      shown.choice = s;
      control = s;
      break;
    }
    case Control::menu: control = makeMenu(row, shown); break;
    case Control::button:
    case Control::prominent:
      control = Gtk::make_managed<Pill>(row.label, row.control == Control::prominent, [this, key = row.key] {
        if (services_.act) services_.act(key);
      });
      control->set_sensitive(row.enabled);
      break;
    case Control::check: {
      auto* check = Gtk::make_managed<Gtk::Label>("✓");
      check->add_css_class("tolva-ink");
      check->set_size_request(24, -1);
      control = check;
      break;
    }
    case Control::progress: {
      control = Gtk::make_managed<Spinner>(12);
      break;
    }
    case Control::keys: {
      // The keys take the control's place, so the line gets no detail; shown.keys tells update()
      // not to set one.
      auto* keys = Gtk::make_managed<Gtk::Label>(row.detail);
      keys->add_css_class("tolva-soft");
      shown.keys = keys;
      auto* line = Gtk::make_managed<SettingLine>(row.title, std::nullopt, keys);
      line->set_margin_top(9);
      line->set_margin_bottom(9);
      line->add_css_class("settings-row");
      shown.line = line;
      return line;
    }
    case Control::field: {
      auto* entry = Gtk::make_managed<Gtk::Entry>();
      entry->add_css_class("tolva-hunt");
      entry->add_css_class("settings-template");
      // Filled before the handler is connected, so the first text is not written back to the
      // preferences.
      entry->set_text(row.detail);
      entry->set_placeholder_text(row.label);
      entry->set_margin_start(14);
      entry->set_margin_end(14);
      entry->set_margin_bottom(11);
      entry->signal_changed().connect([this, entry] {
        // update() may set this text too, which also sends the change signal; comparing first
        // stops that from being written back.
        if (std::string(entry->get_text()) != prefs_.customEngine.get()) prefs_.customEngine.set(entry->get_text());
      });
      shown.field = entry;
      return entry;
    }
    case Control::none: break;
  }
  auto* line = Gtk::make_managed<SettingLine>(row.title, row.detail, control);
  line->add_css_class("settings-row");
  shown.line = line;
  return line;
}

// Makes a button whose popover lists the options. The label is the chosen option, or empty when
// none is chosen; `chosen` must be a valid index into the options.
Gtk::Widget* SettingsPanel::makeMenu(const SettingsRow& row, Shown& shown) {
  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->add_css_class("settings-menu");
  button->set_label(row.chosen ? row.options[*row.chosen] : "");
  auto* popover = Gtk::make_managed<Gtk::Popover>();
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  list->add_css_class("settings-menu-items");
  for (size_t i = 0; i < row.options.size(); ++i) {
    auto* item = Gtk::make_managed<Gtk::Button>(row.options[i]);
    item->add_css_class("flat");
    item->add_css_class("settings-menu-item");
    item->signal_clicked().connect([this, popover, key = row.key, i] {
      popover->popdown();
      chose(key, static_cast<int>(i));
    });
    list->append(*item);
  }
  popover->set_child(*list);
  // Counted for the automation's state report: a list that came up and went straight down again (its
  // pointer grab refused) reads differently from a click that never reached the button.
  popover->signal_map().connect([popover] {
    GObject* object = G_OBJECT(popover->gobj());
    g_object_set_data(object, "tolva-times-up", GINT_TO_POINTER(GPOINTER_TO_INT(g_object_get_data(object, "tolva-times-up")) + 1));
  });
  button->set_popover(*popover);
  shown.menu = button;
  return button;
}

// True when the new rows can go into the widgets already there: same cards, same number of rows,
// and for each row the same control, key and options. Title, detail, switch state and choice may
// differ, as update() can set those. Sizes are compared before indexing. On the extensions page
// with its own widget both sides are empty, so that widget stays in place.
bool SettingsPanel::sameShape(const std::vector<SettingsCard>& cards) const {
  if (cards.size() != shown_.size()) return false;
  for (size_t c = 0; c < cards.size(); ++c) {
    if (cards[c].size() != shown_[c].size()) return false;
    for (size_t r = 0; r < cards[c].size(); ++r) {
      const SettingsRow& now = cards[c][r];
      const SettingsRow& was = shown_[c][r].row;
      if (now.control != was.control || now.key != was.key || now.options != was.options) return false;
      // A pill's text and state are set when it is made.
      if ((now.control == Control::button || now.control == Control::prominent) &&
          (now.label != was.label || now.enabled != was.enabled))
        return false;
    }
  }
  return true;
}

// Call it only after sameShape() said yes, as the indexes into shown_ are not checked here.
void SettingsPanel::update(const std::vector<SettingsCard>& cards) {
  for (size_t c = 0; c < cards.size(); ++c)
    for (size_t r = 0; r < cards[c].size(); ++r) {
      const SettingsRow& now = cards[c][r];
      Shown& shown = shown_[c][r];
      // Only what changed is touched: a widget replaced under a press (a menu button's label) loses the click.
      if (now == shown.row) continue;
      if (shown.line && now.title != shown.row.title) shown.line->setTitle(now.title);
      if (shown.line && !shown.keys && now.detail != shown.row.detail) shown.line->setDetail(now.detail);
      if (shown.toggle) shown.toggle->setOn(now.on);
      if (shown.choice) shown.choice->setChosen(now.chosen);
      if (shown.menu && now.chosen != shown.row.chosen) shown.menu->set_label(now.chosen ? now.options[*now.chosen] : "");
      // While the user types, the field already holds the new text; setting it again would move
      // the cursor.
      if (shown.field && std::string(shown.field->get_text()) != now.detail) shown.field->set_text(now.detail);
      shown.row = now;
    }
}

// A switch with a stored setting writes it; any other key goes to the flip service, if there is
// one. The refresh is asked for in both cases, since the service may change facts without touching
// the preferences.
void SettingsPanel::flipped(const std::string& key, bool on) {
  if (Preferences::Setting<bool>* setting = boolSetting(prefs_, key)) setting->set(on);
  else if (services_.flip) services_.flip(key, on);
  later();
}

// `index` is the position in the row's options, so the arrays here must keep the order in which
// the options are listed: for the look, 2 gives Look::system. An index out of range changes
// nothing, except for the glyph, where 1 means icons and all else letters. An unknown key just
// asks for a refresh.
void SettingsPanel::chose(const std::string& key, int index) {
  if (key == prefs_.look.key()) {
    static const Look looks[] = {Look::light, Look::dark, Look::system};
    if (index >= 0 && index < 3) prefs_.look.set(looks[index]);
  } else if (key == prefs_.interfaceLanguage.key()) {
    using Choice = InterfaceLanguage::Choice;
    static const Choice choices[] = {Choice::system, Choice::en, Choice::ru};
    if (index >= 0 && index < 3) prefs_.interfaceLanguage.set(choices[index]);
  } else if (key == prefs_.glyph.key()) {
    prefs_.glyph.set(index == 1 ? Glyph::icons : Glyph::letters);
  } else if (key == prefs_.shieldListHours.key()) {
    const auto& hours = PrivacyPageModel::intervals();
    if (index >= 0 && index < static_cast<int>(hours.size())) prefs_.shieldListHours.set(hours[index]);
  } else if (key == prefs_.engine.key()) {
    const auto& engines = allEngines();
    if (index >= 0 && index < static_cast<int>(engines.size())) prefs_.engine.set(engines[index]);
  }
  later();
}

}  // namespace tolva
