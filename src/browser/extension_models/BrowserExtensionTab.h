#pragma once
#include <memory>

#include "extensions/engine/ExtensionTab.h"

namespace tolva {

class ExtensionTabAdapters;
class Tab;

// One browser tab as extensions see it. It holds the tab weakly: once the tab is gone it answers blanks
// and its actions do nothing (each still finishes). Made only by ExtensionTabAdapters, which outlives it.
class BrowserExtensionTab : public ExtensionTab {
 public:
  BrowserExtensionTab(std::weak_ptr<Tab> tab, ExtensionTabAdapters& owner) : tab_(std::move(tab)), owner_(owner) {}

  std::shared_ptr<Tab> tab() const { return tab_.lock(); }

  ExtensionWindow* window() override;
  std::optional<std::size_t> index() override;
  WebKitWebView* webView() override;
  std::string title() override;
  std::optional<std::string> url() override;
  bool loadingComplete() override;
  bool selected() override;
  bool pinned() override;
  bool playingAudio() override;
  bool muted() override;
  bool isPrivate() override;
  double zoomFactor() override;
  ExtensionTabSize size() override;

  void setPinned(bool pinned, std::function<void()> done) override;
  void setZoomFactor(double factor, std::function<void()> done) override;
  void loadURL(const std::string& url, std::function<void()> done) override;
  void reload(bool fromOrigin, std::function<void()> done) override;
  void goBack(std::function<void()> done) override;
  void goForward(std::function<void()> done) override;
  void activate(std::function<void()> done) override;
  void close(std::function<void()> done) override;
  void setMuted(bool muted, std::function<void()> done) override;
  void moveTo(std::size_t index, ExtensionWindow* window, std::function<void()> done) override;
  void duplicate(std::function<void(ExtensionTab*)> done) override;

 private:
  std::weak_ptr<Tab> tab_;
  ExtensionTabAdapters& owner_;
};

}  // namespace tolva
