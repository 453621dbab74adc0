#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CaptureChoice.h"
#include "core/NavigationPolicy.h"
#include "pages/TabOptions.h"

namespace tolva {

class Download;
class LinkStatus;
class Page;
class PageConfiguration;
class Tab;

// What the engine's page signals ask of the browser above this layer: which tab a page belongs to, the
// decisions before and after a load, the questions a page asks and the downloads it starts. The browser
// implements it; PageDelegate turns each signal into one of these calls.
class PageEvents {
 public:
  enum class DialogKind { alert, confirm, prompt };
  using Credentials = std::optional<std::pair<std::string, std::string>>;  // name, password

  virtual ~PageEvents() = default;

  virtual Tab* tabOf(const Page* page) const = 0;
  virtual Tab* current() const = 0;
  virtual std::shared_ptr<Tab> tabWithID(const std::string& id) const = 0;
  virtual LinkStatus& linkStatus() = 0;
  // A short notice to the person (the toast).
  virtual void announce(const std::string& text) = 0;

  virtual NavigationPolicy::Decision decidePolicy(Tab* tab, NavigationPolicy::Action action) = 0;
  virtual void didCommit(Tab& tab) = 0;
  // The tab's top document is heading for the address (a load started, or a server redirected it). True
  // when the browser took the address for itself: the load stops there.
  virtual bool mainFrameHeading(Tab&, const std::string& /*url*/) { return false; }
  virtual void didFail(Tab* tab, const std::string& domain, int code, const std::string& pageUrl) = 0;
  // The tab's load turned into a download; the tab is back on what it showed before.
  virtual void loadBecameDownload(Tab&) {}
  virtual void pageDidClose(Tab& tab) = 0;

  // A tab for a page's new window, not yet inserted; then its place in the list.
  virtual std::shared_ptr<Tab> makeTab(Privacy privacy, Purpose purpose,
                                       std::shared_ptr<PageConfiguration> configuration = nullptr) = 0;
  virtual void insertWindow(Tab* from, std::shared_ptr<Tab> tab, const std::string& url) = 0;
  virtual std::shared_ptr<Tab> openTab(const std::string& url, Focus focus, Placement placement, Tab* from) = 0;

  virtual void pageDialog(Tab* tab, DialogKind kind, const std::string& host, const std::string& message,
                          const std::string& text, std::function<void(bool ok, std::optional<std::string> text)> done) = 0;
  virtual void chooseFiles(Tab* tab, bool folders, bool several,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  virtual void requestCapture(Tab* tab, const std::string& origin, CaptureChoice::Kind kind,
                              std::function<void(bool)> decide) = 0;
  virtual void signIn(Tab* tab, const std::string& key, const std::string& host, const std::string& realm, bool retry,
                      std::function<void(Credentials)> answer) = 0;
  virtual void untrusted(Tab* tab, const std::string& host, const std::string& pageUrl,
                         std::function<void(bool proceed)> answer) = 0;

  virtual std::shared_ptr<Download> startDownload(const std::string& url) = 0;
  virtual void chooseDestination(Download& download, const std::string& suggested,
                                 std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  virtual void downloadFinished(Download& download) = 0;
  virtual void downloadFailed(Download& download) = 0;

  // Whether an image's address gets the browser's image menu: http, https, data and blob.
  static bool takesImageMenu(const std::string& url);
};

}  // namespace tolva
