/*
 * Draws a site card as a column of labels, clickable rows and zoom buttons, built from a SiteCard
 * that the view owns. The card holds the state; the view reads it to choose between a main page
 * and a connection page, and clicks call back into the card. When the card reports a change, the
 * view queues a rebuild that drops its children and builds the page anew. Rows are appended as
 * they are made, so the order of calls in a page method is the order on screen.
 */
#include "panels/SiteCardView.h"
#include "controls/DisplayStyle.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

#include "core/InterfaceLanguage.h"
#include "core/Soon.h"

namespace tolva {

namespace {

// The desktop's symbols for the verdicts' symbol names.
std::string iconFor(const std::string& symbol) {
  // A symbol not listed here is returned unchanged, so it has to be an icon name the desktop theme
  // already knows.
  if (symbol == "lock") return "changes-prevent-symbolic";
  if (symbol == "lock.open") return "changes-allow-symbolic";
  if (symbol == "lock.trianglebadge.exclamationmark") return "dialog-warning-symbolic";
  return symbol;
}

// Texts line up on the left at 17 px: a row has 5 px margin plus 12 px padding, while the header,
// title, detail and zoom line have 17 px padding. The @tolva colours are not defined in this
// sheet.
const char* siteCardStyle = R"css(
.tolva-site-card { padding: 5px 0; min-width: 180px; }
.site-card-header { font-size: 11px; font-weight: 600; opacity: 0.62; min-height: 24px; padding: 0 17px; }
.site-card-row { min-height: 24px; padding: 0 12px; margin: 0 5px; border-radius: 6px; }
.site-card-row:hover { background-color: @tolva_menu_hover; color: white; }
.site-card-row .site-card-keys, .site-card-row .site-card-chevron { opacity: 0.62; }
.site-card-row:hover .site-card-keys, .site-card-row:hover .site-card-chevron { opacity: 1; }
.tolva-site-card .site-card-good { color: @tolva_good; }
.tolva-site-card .site-card-warn { color: @tolva_warn; }
.tolva-site-card .site-card-title { font-weight: 600; }
.site-card-separator { margin: 5px 16px; }
.site-card-zoom { min-height: 24px; padding: 0 9px 0 17px; }
button.site-card-step { min-width: 22px; min-height: 18px; padding: 0; border-radius: 5px; }
button.site-card-percent { min-width: 44px; padding: 0; font-feature-settings: "tnum"; opacity: 0.7; }
.site-card-title { min-height: 24px; padding: 0 17px; }
.site-card-detail { font-size: 11px; opacity: 0.7; padding: 0 17px 6px 17px; }
)css";

}  // namespace

void SiteCardView::installStyle() { DisplayStyle::install(siteCardStyle); }

SiteCardView::SiteCardView(std::unique_ptr<SiteCard> card)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), card_(std::move(card)) {
  installStyle();
  add_css_class("tolva-site-card");
  set_focusable(false);
  // In GTK 4 this also bars the focus from the children, so the keyboard stays with the address
  // field.
  set_can_focus(false);
  // Rebuilt after the event that changed the card: a row may not go away inside its own click.
  changed_ = card_->changed.connect([this] {
    // Shows the new zoom at once, ahead of the queued rebuild. The pointer is null while the
    // connection page is up, as only the zoom row sets it.
    if (percent_) percent_->set_text(card_->zoomText());
    // The tracked slot does nothing if the view is destroyed before its turn comes.
    Soon::run(sigc::track_obj([this] { rebuild(); }, *this));
  });
  rebuild();
}

SiteCardView::~SiteCardView() { changed_.disconnect(); }

void SiteCardView::rebuild() {
  while (auto* child = get_first_child()) remove(*child);
  // The label went with the children removed above; a pointer left over would have the change
  // handler write to a dead widget.
  percent_ = nullptr;
  if (card_->deeper()) connectionPage();
  else mainPage();
}

Gtk::Widget& SiteCardView::header(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->add_css_class("site-card-header");
  label->set_xalign(0);
  // A long host is cut with an ellipsis at about 34 characters instead of widening the card.
  label->set_ellipsize(Pango::EllipsizeMode::END);
  label->set_max_width_chars(34);
  append(*label);
  return *label;
}

// Builds one menu-like line. An empty symbol or empty keys leaves that part out, and warns only
// picks the icon's colour.
Gtk::Widget& SiteCardView::row(const std::string& title, const std::string& keys, bool submenu,
                               std::function<void()> act, const std::string& symbol, bool warns) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  box->add_css_class("site-card-row");
  box->set_focusable(false);
  if (!symbol.empty()) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconFor(symbol));
    image->set_pixel_size(12);
    image->set_margin_end(6);
    image->add_css_class(warns ? "site-card-warn" : "site-card-good");
    box->append(*image);
  }
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  // The title takes the spare width, which pushes the keys and the chevron to the right edge.
  label->set_hexpand(true);
  label->set_margin_end(keys.empty() ? 24 : 26);
  box->append(*label);
  if (!keys.empty()) {
    auto* hint = Gtk::make_managed<Gtk::Label>(keys);
    hint->add_css_class("site-card-keys");
    box->append(*hint);
  }
  if (submenu) {
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name("go-next-symbolic");
    chevron->set_pixel_size(10);
    chevron->add_css_class("site-card-chevron");
    box->append(*chevron);
  }
  // A click acts when the button comes up over the row, as a menu item does.
  auto click = Gtk::GestureClick::create();
  click->set_button(1);
  // The coordinates are relative to the row. In a row 180 wide, a release at x = 179 acts, while
  // one at 180 or at -1 does nothing.
  click->signal_released().connect([box, act = std::move(act)](int, double x, double y) {
    if (x >= 0 && y >= 0 && x < box->get_width() && y < box->get_height()) act();
  });
  box->add_controller(click);
  append(*box);
  return *box;
}

Gtk::Widget& SiteCardView::separator() {
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
  line->add_css_class("site-card-separator");
  append(*line);
  return *line;
}

Gtk::Widget& SiteCardView::zoomRow() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  box->add_css_class("site-card-zoom");
  auto* label = Gtk::make_managed<Gtk::Label>(tr("Zoom"));
  label->set_xalign(0);
  label->set_hexpand(true);
  label->set_margin_end(24);
  box->append(*label);
  auto step = [this, box](const std::string& icon, const std::string& help, const char* css, void (SiteCard::*act)()) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    // The percent button passes no icon, as its child is the label set below.
    if (!icon.empty()) button->set_icon_name(icon);
    button->add_css_class("flat");
    button->add_css_class(css);
    button->set_tooltip_text(help);
    button->set_focusable(false);
    button->set_focus_on_click(false);
    // The method is called on the card when the click comes; the display follows through the
    // card's change signal.
    button->signal_clicked().connect([this, act] { (card_.get()->*act)(); });
    box->append(*button);
    return button;
  };
  step("zoom-out-symbolic", tr("Zoom Out   Ctrl+-"), "site-card-step", &SiteCard::zoomOut)->set_name("zoom-out");
  auto* percent = step("", tr("Actual Size   Ctrl+0"), "site-card-percent", &SiteCard::actualSize);
  percent->set_name("actual-size");
  percent_ = Gtk::make_managed<Gtk::Label>(card_->zoomText());
  percent->set_child(*percent_);
  step("zoom-in-symbolic", tr("Zoom In   Ctrl++"), "site-card-step", &SiteCard::zoomIn)->set_name("zoom-in");
  append(*box);
  return *box;
}

void SiteCardView::mainPage() {
  // The rows' handlers keep this raw pointer, which stays good because the view owns the card for
  // its whole life.
  SiteCard* card = card_.get();
  if (auto host = card->header()) header(*host);
  if (const auto& verdict = card->verdict())
    row(verdict->title, "", true, [card] { card->openDeeper(); }, verdict->symbol, verdict->warns);
  row(tr("Copy Address"), "Shift+Ctrl+C", false, [card] { card->copyAddress(); });
  separator();
  row(tr("Print…"), "Ctrl+P", false, [card] { card->print(); });
  zoomRow();
}

void SiteCardView::connectionPage() {
  SiteCard* card = card_.get();
  const auto& verdict = *card->verdict();
  if (auto host = card->header()) header(*host);
  auto* title = Gtk::make_managed<Gtk::Label>(verdict.title);
  title->add_css_class("site-card-title");
  title->add_css_class(verdict.warns ? "site-card-warn" : "site-card-good");
  title->set_xalign(0);
  append(*title);
  auto* detail = Gtk::make_managed<Gtk::Label>(verdict.detail);
  detail->add_css_class("site-card-detail");
  detail->set_xalign(0);
  detail->set_wrap(true);
  detail->set_max_width_chars(36);
  // The 34 is the detail's 17 px padding on both sides: 264 px asked for leaves at least 230 px
  // for the text.
  detail->set_size_request(230 + 34, -1);
  append(*detail);
  separator();
  // The row appears only when the card supplies a text for it.
  if (auto certificate = card->certificateRow()) row(*certificate, "", false, [card] { card->showCertificate(); });
  row(tr("Back"), "", false, [card] { card->back(); });
}

}  // namespace tolva
