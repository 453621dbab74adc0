#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "core/Certificate.h"
#include "pages/PageSecurity.h"

namespace tolva {

class Browser;
class Tab;

// What the site card of a tab says and does: the shown host, how the page arrived (the verdict), the
// zoom steps and the closing actions. The verdict is read from the engine whenever the card is made or
// the tab's address or loading changes; a tab without a page, or whose TLS state the engine does not
// know, gets no verdict rather than a hopeful one.
class SiteCard {
 public:
  enum class Safety { secure, mixedContent, untrusted, plainHttp };
  struct Verdict {
    Safety safety = Safety::plainHttp;
    std::string symbol;  // the symbol's name among the program's symbols
    std::string title;
    std::string detail;
    bool warns = true;   // drawn in the warning colour, else in the safe one
    // The server's chain (DER, the site's own certificate first); empty for plain http.
    std::vector<std::vector<std::uint8_t>> chain;
  };
  using Close = std::function<void()>;

  // `close` takes the card away (the panel's, or nothing for a picture).
  SiteCard(Browser& browser, std::shared_ptr<Tab> tab, bool deeper, Close close);
  ~SiteCard();
  SiteCard(const SiteCard&) = delete;
  SiteCard& operator=(const SiteCard&) = delete;

  // The header's name for an address: its host without one leading "www.", "File" for a file address,
  // else the scheme, else the whole text.
  static std::string shownHost(const std::string& address);
  // The verdict for an address, given whether the tab has a page and what the engine says of its TLS.
  static std::optional<Verdict> verdictFor(const std::optional<std::string>& address, bool hasPage,
                                           const std::optional<PageSecurity>& security);
  // The zoom as a whole percentage, halves away from zero: "100%".
  static std::string percent(double zoom);
  // The zoom the steps ask for from the page's zoom (before the page's own limits).
  static double zoomedIn(double zoom) { return zoom * 1.1; }
  static double zoomedOut(double zoom) { return zoom * (1 / 1.1); }

  const std::shared_ptr<Tab>& tab() const { return tab_; }
  // The header; none for a tab without an address.
  std::optional<std::string> header() const;
  const std::optional<Verdict>& verdict() const { return verdict_; }
  // The connection page is shown (only while there is a verdict).
  bool deeper() const { return deeper_ && verdict_.has_value(); }
  std::string zoomText() const;
  // The certificate row's title; none when the verdict has no certificate.
  std::optional<std::string> certificateRow() const;
  // The chain's certificates as read from their bytes (those that cannot be read are left out).
  std::vector<Certificate> certificates() const;

  void openDeeper();
  void back();
  // Zoom steps act on the current tab and keep the card.
  void zoomIn();
  void zoomOut();
  void actualSize();
  // These close the card first and act on the next turn of the main loop.
  void copyAddress();
  void print();
  void showCertificate();

  // Reads the tab and the engine again.
  void refresh();

  // Something shown changed (the verdict, the page, the zoom).
  sigc::signal<void()> changed;
  // Shows the certificates of the chain; set by whoever shows the card.
  std::function<void(std::vector<Certificate>)> showChain;

 private:
  void run(std::function<void()> action);

  Browser& browser_;
  std::shared_ptr<Tab> tab_;
  bool deeper_ = false;
  Close close_;
  std::optional<Verdict> verdict_;
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
