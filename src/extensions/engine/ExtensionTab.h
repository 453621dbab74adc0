#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

class ExtensionWindow;

// A page's size in the window, in pixels.
struct ExtensionTabSize {
  int width = 0;
  int height = 0;
};

// One browser tab as extensions see it. The browser implements it over its own tab; the engine gives each
// object an integer id for as long as the browser reports the tab open. A tab whose browser tab is gone
// answers blank values and its actions do nothing; every action's done is called once, after the action.
class ExtensionTab {
 public:
  virtual ~ExtensionTab() = default;

  virtual ExtensionWindow* window() = 0;
  // Position among the window's tabs that extensions see; none when it is not among them.
  virtual std::optional<std::size_t> index() = 0;
  // The tab's page view; nullptr when the tab has no page now (asleep, never shown). Never builds one.
  virtual WebKitWebView* webView() = 0;
  virtual std::string title() = 0;
  // None for a blank tab.
  virtual std::optional<std::string> url() = 0;
  virtual bool loadingComplete() = 0;
  virtual bool selected() = 0;
  virtual bool pinned() = 0;
  virtual bool playingAudio() = 0;
  virtual bool muted() { return false; }
  // Whether a private tab (only ever shown to extensions allowed in private windows).
  virtual bool isPrivate() { return false; }
  virtual double zoomFactor() = 0;
  virtual ExtensionTabSize size() = 0;

  virtual void setPinned(bool pinned, std::function<void()> done) = 0;
  // The browser clamps the factor to what it allows.
  virtual void setZoomFactor(double factor, std::function<void()> done) = 0;
  // The URL has been checked by the engine (scheme rules, the extension's file access).
  virtual void loadURL(const std::string& url, std::function<void()> done) = 0;
  virtual void reload(bool fromOrigin, std::function<void()> done) = 0;
  virtual void goBack(std::function<void()> done) = 0;
  virtual void goForward(std::function<void()> done) = 0;
  virtual void activate(std::function<void()> done) = 0;
  virtual void close(std::function<void()> done) = 0;
  // Browsers that cannot do these leave the defaults, which change nothing.
  virtual void setMuted(bool, std::function<void()> done) { done(); }
  // To a position among the window's tabs (the browser keeps pinned tabs first); another window when the
  // browser can move tabs between windows.
  virtual void moveTo(std::size_t, ExtensionWindow*, std::function<void()> done) { done(); }
  // A copy of the tab next to it; the copy's adapter, or nullptr.
  virtual void duplicate(std::function<void(ExtensionTab*)> done) { done(nullptr); }
};

}  // namespace tolva
