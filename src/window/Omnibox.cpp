#include "window/Omnibox.h"
#include "controls/DisplayStyle.h"

#include <algorithm>

#include <glibmm/main.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "pages/LoadFailure.h"
#include "pages/Tab.h"
#include "window/OfferRow.h"

namespace tolva {

namespace {

// Dotted keys with their English wording; the catalogue words them for other languages.
std::string say(const std::string& key, const char* english, const std::vector<std::string>& args = {}) {
  std::string text = tr(key);
  return tr(text == key ? english : key, args);
}

const char* const style = R"css(
.tolva-omnibox { color: @tolva_ink; background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 14px;
  padding: 14px 22px; min-height: 22px;
  transition: border-color 140ms ease-out; }
.tolva-omnibox.refused { border-color: rgba(255,59,48,0.35); }
@keyframes tolva-omnibox-shake {
  0% { margin-left: 0; margin-right: 0; } 12% { margin-left: 14px; margin-right: 0; }
  25% { margin-left: 0; margin-right: 10px; } 40% { margin-left: 7px; margin-right: 0; }
  55% { margin-left: 0; margin-right: 4px; } 75% { margin-left: 2px; margin-right: 0; }
  100% { margin-left: 0; margin-right: 0; } }
.tolva-omnibox.shaking { animation: tolva-omnibox-shake 500ms ease-out 1; }
text.tolva-address-field { font-size: 15.5px; color: @tolva_ink; background: none; }
text.tolva-address-field selection { background-color: alpha(@tolva_ink, 0.12); color: @tolva_ink; }
text.tolva-address-field > placeholder { color: alpha(@tolva_ink, 0.30); }
.tolva-omnibox-card { background-color: @tolva_base; border: 1px solid alpha(@tolva_warn, 0.35);
  border-radius: 14px; padding: 12px 16px; }
.tolva-omnibox-card-title { font-size: 13px; font-weight: 500; color: @tolva_ink; }
.tolva-omnibox-card-detail { font-size: 12px; color: @tolva_ink_soft; }
.tolva-offers { background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 14px;
  padding: 6px; }
.tolva-offer { padding: 9px 12px; border-radius: 9px; transition: background-color 140ms ease-out; }
.tolva-offer:hover { background-color: @tolva_wash; }
.tolva-offer.picked { background-color: @tolva_raised; }
.tolva-offer-key { font-size: 13px; color: @tolva_ink; }
.tolva-offer-title { font-size: 12px; color: @tolva_ink_soft; }
.tolva-offer-glass { color: @tolva_ink_soft; }
.tolva-offer-dot { min-width: 5px; min-height: 5px; border-radius: 999px; margin: 0 2px;
  background-color: alpha(@tolva_ink, 0.55); }
)css";

}  // namespace

void Omnibox::installStyle() { DisplayStyle::install(style); }

std::optional<Omnibox::Notice> Omnibox::noticeFor(const Browser& browser) {
  if (browser.address.refusalHint())
    return Notice{*browser.address.refusalHint(), say("refuse.hint", "Type a web address, or words to search for")};
  if (Tab* tab = browser.current(); tab && tab->failure()) {
    const LoadFailure& failure = *tab->failure();
    // The engine's number follows for support; the program's own reasons have none worth giving.
    if (!failure.engineCode()) return Notice{failure.title(), failure.detail()};
    return Notice{failure.title(),
                  failure.detail() + " \u00B7 " + say("error.code", "Error code %d", {std::to_string(failure.code)})};
  }
  return std::nullopt;
}

bool Omnibox::over(const Browser& browser) {
  Tab* tab = browser.current();
  return tab && tab->address().has_value();
}

Omnibox::Omnibox(Browser& browser)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), browser_(browser), field_(browser.address) {
  installStyle();
  add_css_class("tolva-omnibox-place");
  set_size_request(width, -1);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::START);

  capsule_.add_css_class("tolva-omnibox");
  capsule_.set_size_request(width, capsuleHeight);
  capsule_.append(field_);
  append(capsule_);

  cardTitle_.add_css_class("tolva-omnibox-card-title");
  cardDetail_.add_css_class("tolva-omnibox-card-detail");
  for (Gtk::Label* label : {&cardTitle_, &cardDetail_}) {
    label->set_xalign(0);
    label->set_wrap(true);
    // A long notice wraps at the capsule's width instead of widening the capsule to fit it on one line.
    label->set_max_width_chars(1);
    card_.append(*label);
  }
  card_.add_css_class("tolva-omnibox-card");
  // The capsule, the card and the list cast their shadows from images kept between frames (the capsule's
  // own is in GlowCapsule): a key typed beside them then redraws no blur.
  cardIn_.castShadow({0, 3, 8, 14, GdkRGBA{0, 0, 0, 0.06f}});
  cardIn_.append(card_);
  hang_.append(cardIn_);
  list_.add_css_class("tolva-offers");
  listIn_.castShadow({0, 3, 8, 14, GdkRGBA{0, 0, 0, 0.07f}});
  listIn_.append(list_);
  hang_.append(listIn_);
  hang_.set_margin_top(gap);
  append(hang_);

  watch_.push_back(browser_.address.offers.changed.connect([this](const auto&) { refreshRows(); }));
  watch_.push_back(browser_.address.picked.changed.connect([this](const auto&) { refreshPicked(); }));
  watch_.push_back(browser_.address.refusalHint.changed.connect([this](const auto&) { refreshCard(); }));
  watch_.push_back(browser_.address.refusals.changed.connect([this](const int&) { refuse(); }));
  // Any change of the typed text takes the red border away; the shake has run its course by then.
  watch_.push_back(browser_.address.typed.changed.connect([this](const std::string&) {
    refused_ = false;
    capsule_.remove_css_class("refused");
  }));
  watch_.push_back(browser_.tabList.activeID.changed.connect([this](const auto&) {
    watchCurrent();
    refreshCard();
  }));
  watch_.push_back(browser_.tabList.tabs.changed.connect([this](const auto&) {
    watchCurrent();
    refreshCard();
  }));
  watchCurrent();
  refreshCard();
  refreshRows();
}

Omnibox::~Omnibox() {
  for (auto& c : watch_) c.disconnect();
  for (auto& c : tabWatch_) c.disconnect();
}

void Omnibox::watchCurrent() {
  for (auto& c : tabWatch_) c.disconnect();
  tabWatch_.clear();
  if (Tab* tab = browser_.current())
    tabWatch_.push_back(tab->failure.changed.connect([this](const auto&) { refreshCard(); }));
}

std::vector<OfferRow*> Omnibox::rows() const {
  std::vector<OfferRow*> out;
  for (auto* w = list_.get_first_child(); w; w = w->get_next_sibling())
    if (auto* row = dynamic_cast<const OfferRow*>(w)) out.push_back(const_cast<OfferRow*>(row));
  return out;
}

void Omnibox::shown() {
  // Selecting all again would swallow what was typed since the field took the keyboard.
  if (!field_.has_focus()) field_.focusSoon();
}

void Omnibox::refreshCard() {
  auto notice = noticeFor(browser_);
  cardIn_.show(notice.has_value());
  if (!notice) return;  // the card fades out with its last words
  cardTitle_.set_text(notice->title);
  cardDetail_.set_text(notice->detail);
}

void Omnibox::refreshRows() {
  const auto& offers = browser_.address.offers();
  // The rows there stay and show the new offers in order: a key mostly changes a row's words, and rows
  // taken away and built again cost the window a new layout of the list on every key.
  const auto shown = rows();
  const std::size_t kept = std::min(shown.size(), offers.size());
  for (std::size_t i = 0; i < kept; ++i) shown[i]->setOffer(offers[i]);
  for (std::size_t i = kept; i < shown.size(); ++i) list_.remove(*shown[i]);
  Browser* browser = &browser_;
  for (std::size_t i = kept; i < offers.size(); ++i)
    list_.append(*Gtk::make_managed<OfferRow>(offers[i], [browser](const Suggestion& o) { browser->address.openOffer(o); }));
  listIn_.show(!offers.empty());
  refreshPicked();
}

void Omnibox::refreshPicked() {
  const auto picked = browser_.address.picked();
  int i = 0;
  for (OfferRow* row : rows()) row->setPicked(picked && *picked == i++);
}

void Omnibox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  capsule_.drawGlow(snapshot, *this);
  Gtk::Box::snapshot_vfunc(snapshot);
}

void Omnibox::refuse() {
  refused_ = true;
  ++shakes_;
  capsule_.add_css_class("refused");
  // Restarting the animation: off now, on again after the style has been recomputed.
  capsule_.remove_css_class("shaking");
  Glib::signal_idle().connect_once(sigc::track_obj([this] { capsule_.add_css_class("shaking"); }, *this));
}

}  // namespace tolva
