/*
 * Works out what the site card shows for one tab and carries out its actions. A change of address
 * or loading state recomputes the stored verdict and announces it; a zoom change is only
 * announced, since the verdict does not depend on it. The header, zoom text and certificate row
 * are derived when asked for. Copying, printing and showing certificates close the card first and
 * run afterwards, while the zoom actions leave it open.
 */
#include "browser/SiteCard.h"

#include <cmath>

#include <glibmm/main.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "core/UrlBits.h"
#include "pages/Page.h"
#include "pages/Tab.h"

namespace tolva {

SiteCard::SiteCard(Browser& browser, std::shared_ptr<Tab> tab, bool deeper, Close close)
    : browser_(browser), tab_(std::move(tab)), deeper_(deeper), close_(std::move(close)) {
  if (tab_) {
    auto again = [this](const auto&) { refresh(); };
    watch_.push_back(tab_->address.changed.connect(again));
    watch_.push_back(tab_->loading.changed.connect(again));
    watch_.push_back(tab_->zoom.changed.connect([this](const double&) { changed.emit(); }));
  }
  refresh();
}

SiteCard::~SiteCard() {
  // The handlers capture `this`, and the shared tab can outlive the card; a connection left behind
  // would call into a destroyed object.
  for (auto& c : watch_) c.disconnect();
}

std::string SiteCard::shownHost(const std::string& address) {
  std::string host = UrlBits::host(address);
  if (!host.empty()) return host.rfind("www.", 0) == 0 ? host.substr(4) : host;
  auto scheme = UrlBits::scheme(address);
  if (scheme == "file") return tr("File");
  if (scheme) return *scheme;
  return address;
}

std::optional<SiteCard::Verdict> SiteCard::verdictFor(const std::optional<std::string>& address, bool hasPage,
                                                      const std::optional<PageSecurity>& security) {
  if (!address || !hasPage) return std::nullopt;
  auto scheme = UrlBits::scheme(*address);
  Verdict v;
  if (scheme == "http") {
    v.safety = Safety::plainHttp;
    v.symbol = "lock.open";
    v.title = tr("Connection is not secure");
    v.detail = tr("Don't enter passwords or credit card numbers here: anything sent to this site can be read on "
                  "the way.");
    return v;
  }
  // An https page is judged only by what the engine tells of it now; without that, nothing is said.
  if (scheme != "https" || !security || security->chain.empty()) return std::nullopt;
  v.chain = security->chain;
  // The order decides which warning wins: a page with both certificate problems and insecure
  // content is reported as untrusted.
  if (security->problems != 0) {
    v.safety = Safety::untrusted;
    v.symbol = "lock.open";
    v.title = tr("Connection is not secure");
    v.detail = tr("This site's certificate isn't trusted by this computer. Someone could be reading what you send.");
  } else if (security->insecureContent) {
    v.safety = Safety::mixedContent;
    v.symbol = "lock.trianglebadge.exclamationmark";
    v.title = tr("Parts of this page are not secure");
    v.detail = tr("The page came privately, but some of what it shows was fetched over plain http, where anyone on "
                  "the network could read or change it.");
  } else {
    v.safety = Safety::secure;
    v.symbol = "lock";
    v.title = tr("Connection is secure");
    v.detail = tr("Your information (for example, passwords or credit card numbers) is private when it is sent to "
                  "this site.");
    // Only this verdict clears the warning mark; the others keep the default.
    v.warns = false;
  }
  return v;
}

std::string SiteCard::percent(double zoom) {
  const double scaled = zoom * 100.0;
  // Infinity and NaN have no integer value, so converting them below would be undefined. An
  // ordinary zoom of 1.1 rounds to "110%".
  if (!std::isfinite(scaled)) return "100%";
  return std::to_string(static_cast<long long>(std::round(scaled))) + "%";
}

std::optional<std::string> SiteCard::header() const {
  if (!tab_ || !tab_->address()) return std::nullopt;
  return shownHost(*tab_->address());
}

std::string SiteCard::zoomText() const { return percent(tab_ ? tab_->zoom() : 1.0); }

std::optional<std::string> SiteCard::certificateRow() const {
  if (!verdict_ || verdict_->chain.empty()) return std::nullopt;
  return verdict_->safety == Safety::untrusted ? tr("Show Certificate (Not Valid)…") : tr("Show Certificate…");
}

std::vector<Certificate> SiteCard::certificates() const {
  std::vector<Certificate> out;
  if (!verdict_) return out;
  // Entries that do not parse are left out, so the result can be shorter than the chain, or even
  // empty.
  for (const auto& der : verdict_->chain)
    if (auto parsed = Certificate::parse(der)) out.push_back(std::move(*parsed));
  return out;
}

void SiteCard::refresh() {
  // A tab whose page is not built yet gives a null page here, and so no verdict.
  Page* page = tab_ ? tab_->built() : nullptr;
  verdict_ = verdictFor(tab_ ? tab_->address() : std::nullopt, page != nullptr,
                        page ? page->security() : std::nullopt);
  changed.emit();
}

void SiteCard::openDeeper() {
  // The deeper view needs a verdict to explain, so without one the request is ignored.
  if (!verdict_) return;
  deeper_ = true;
  changed.emit();
}

void SiteCard::back() {
  deeper_ = false;
  changed.emit();
}

void SiteCard::zoomIn() { browser_.pageCommands.zoomBy(1.1); }

// The reciprocal undoes one step of zooming in, as 1.1 × 1/1.1 is 1; a factor of 0.9 would end at
// 0.99.
void SiteCard::zoomOut() { browser_.pageCommands.zoomBy(1 / 1.1); }

void SiteCard::actualSize() {
  if (Tab* tab = browser_.current()) tab->resetZoom();
}

void SiteCard::run(std::function<void()> action) {
  // The card (and with it the address edit) is gone before the action runs; `this` may be gone too.
  if (close_) close_();
  Soon::run(std::move(action));
}

void SiteCard::copyAddress() {
  // The browser pointer is copied out so that the delayed action does not reach through `this`,
  // which closing the card may destroy.
  Browser* browser = &browser_;
  run([browser] { browser->pageCommands.copyAddress(); });
}

void SiteCard::print() {
  Browser* browser = &browser_;
  run([browser] { browser->pageCommands.printPage(); });
}

void SiteCard::showCertificate() {
  if (!verdict_ || verdict_->chain.empty() || !showChain) return;
  // The certificates are parsed and the callback copied before `run` closes the card, because the
  // action can use nothing of the card afterwards.
  auto chain = certificates();
  auto show = showChain;
  run([show, chain] { show(chain); });
}

}  // namespace tolva
