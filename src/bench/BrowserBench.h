#pragma once
#include <functional>
#include <memory>

#include <sigc++/connection.h>

#include "bench/BenchHost.h"

namespace tolva {

class Browser;
class Page;
class Passwords;
class Preferences;
struct PreferenceHooks;
class Tab;
class Updater;

// The harness's view of the real browser: BenchHost over Browser and Preferences. Made once the
// browser exists; it starts the harness when the "bench" setting stands and follows the setting.
class BrowserBench : public BenchHost {
 public:
  // What the page and window layers answer for the harness: the web view behind a tab's page, and the
  // main window (none before it exists).
  struct Surfaces {
    std::function<WebKitWebView*(Page&)> webViewOf;
    std::function<GtkWindow*()> mainWindow;
    // The pictures' pieces (see BenchHost) and whether the site card is on screen.
    std::function<GtkWidget*(bool deeper)> siteCard;
    std::function<GtkWidget*()> foldedList;
    std::function<bool()> siteCardShown;
  };

  BrowserBench(Browser& browser, Preferences& prefs, Surfaces surfaces);
  ~BrowserBench() override;

  // Starts the server when the setting is on, else shows the refusal toast when this launch refused a
  // stored setting; from then on switches the server with the setting.
  void begin();

  // Lets the settings' consent hooks use the Secret Service item.
  static void installConsentHooks(PreferenceHooks& hooks);
  // The saved-passwords model whose list and save question the state report tells; none: both off.
  void usePasswords(const Passwords* passwords) { passwords_ = passwords; }
  // The self-updater the state report tells of; none: an empty report.
  void useUpdater(const Updater* updater) { updater_ = updater; }

  std::vector<std::string> tabs() const override;
  std::optional<TabState> tab(const std::string& id) const override;
  std::optional<std::string> activeTab() const override;
  WebKitWebView* page(const std::string& id) override;
  WebKitWebView* builtPage(const std::string& id) const override;
  std::string openBenchTab(const std::string& url) override;
  void go(const std::string& id, const std::string& url) override;
  void close(const std::string& id) override;
  void select(const std::string& id) override;
  void sleep(const std::string& id, std::function<void(const std::string&)> then) override;
  GtkWindow* mainWindow() const override;
  std::optional<bool> flag(Flag which) const override;
  void setFlag(Flag which, bool value) override;
  std::string look() const override;
  void setLook(const std::string& look) override;
  std::string peekAddress() const override;
  std::vector<std::string> announced() const override;
  std::string updater() const override;
  WebKitWebView* peekPage() const override;
  void editTabAddress(const std::string& text) override;
  void commitTabEdit() override;
  void newTab() override;
  bool bookmarksOpen() const override;
  void setBookmarksOpen(bool open) override;
  void visitBookmark(const std::string& url) override;
  std::function<void()> watchLoading(const std::string& id, std::function<void(bool)> seen) override;
  GtkWidget* makeSiteCard(bool deeper) override;
  GtkWidget* makeFoldedList() override;

 private:
  WebKitWebView* webViewOf(Page* page) const;

  Browser& browser_;
  Preferences& prefs_;
  Surfaces surfaces_;
  const Passwords* passwords_ = nullptr;
  const Updater* updater_ = nullptr;
  sigc::connection watch_;
};

}  // namespace tolva
