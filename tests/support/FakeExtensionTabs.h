/*
 * Models windows and tabs as plain objects linked both ways: a window lists its tabs and names the
 * active one, and a tab points back through home. A tab's index and selection are not stored but
 * worked out from its window, so changing list or active is enough to move or select it. A tab's
 * actions note themselves in did and call done before they return. The links are raw pointers, so
 * the test must keep tabs and windows alive while either side refers to them.
 */
#pragma once
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionTab.h"
#include "extensions/engine/ExtensionWindow.h"

namespace tolva::test {

struct FakeExtensionWindow;

// A tab with plain fields a test sets; its actions change the fields and finish at once.
struct FakeExtensionTab : ExtensionTab {
  FakeExtensionWindow* home = nullptr;
  WebKitWebView* view = nullptr;
  std::string pageTitle;
  std::optional<std::string> address;
  bool complete = true;
  bool pin = false;
  bool noisy = false;
  bool mute = false;
  bool privateTab = false;
  double zoom = 1.0;
  ExtensionTabSize pageSize{800, 600};
  std::vector<std::string> did;  // the actions asked for, in order

  ExtensionWindow* window() override;
  std::optional<std::size_t> index() override;
  WebKitWebView* webView() override { return view; }
  std::string title() override { return pageTitle; }
  std::optional<std::string> url() override { return address; }
  bool loadingComplete() override { return complete; }
  bool selected() override;
  bool pinned() override { return pin; }
  bool playingAudio() override { return noisy; }
  bool muted() override { return mute; }
  bool isPrivate() override { return privateTab; }
  double zoomFactor() override { return zoom; }
  ExtensionTabSize size() override { return pageSize; }
  void setPinned(bool on, std::function<void()> done) override {
    did.push_back(on ? "pin" : "unpin");
    pin = on;
    done();
  }
  void setZoomFactor(double factor, std::function<void()> done) override {
    did.push_back("zoom");
    // The range holds only for this action: 5.0 becomes 3.0 and 0.1 becomes 0.4, while a test that
    // sets the field directly can store any factor.
    zoom = std::clamp(factor, 0.4, 3.0);
    done();
  }
  void loadURL(const std::string& url, std::function<void()> done) override {
    did.push_back("load " + url);
    address = url;
    done();
  }
  void reload(bool, std::function<void()> done) override {
    // The flag is ignored, so both kinds of reload leave the same entry.
    did.push_back("reload");
    done();
  }
  void goBack(std::function<void()> done) override {
    did.push_back("back");
    done();
  }
  void goForward(std::function<void()> done) override {
    did.push_back("forward");
    done();
  }
  void activate(std::function<void()> done) override;
  void close(std::function<void()> done) override {
    // Only recorded: the tab stays in its window's list, and stays active if it was, until the
    // test takes it out.
    did.push_back("close");
    done();
  }
};

// A window that lists its tabs in order; the test moves them around.
struct FakeExtensionWindow : ExtensionWindow {
  std::vector<FakeExtensionTab*> list;
  FakeExtensionTab* active = nullptr;
  bool privateWindow = false;
  bool hasFocus = false;
  ExtensionWindowState windowState = ExtensionWindowState::Normal;
  std::optional<ExtensionWindowFrame> windowFrame = ExtensionWindowFrame{0, 0, 1024, 768, false};

  std::vector<ExtensionTab*> tabs() override { return {list.begin(), list.end()}; }
  ExtensionTab* activeTab() override { return active; }
  bool isPrivate() override { return privateWindow; }
  bool focused() override { return hasFocus; }
  ExtensionWindowState state() override { return windowState; }
  std::optional<ExtensionWindowFrame> frame() override { return windowFrame; }
  std::optional<ExtensionWindowFrame> screenFrame() override { return ExtensionWindowFrame{0, 0, 1920, 1080, true}; }
  void focus(std::function<void()> done) override {
    // Other windows keep their own flag; a test with several must clear it there itself.
    hasFocus = true;
    done();
  }
  // A new tab at the end of the list.
  FakeExtensionTab& add(std::unique_ptr<FakeExtensionTab>& holder, const std::string& url = "") {
    // The holder owns the tab and the window only points to it, so pass an empty holder for each
    // tab: refilling one destroys the tab it held while the list still points there.
    holder = std::make_unique<FakeExtensionTab>();
    holder->home = this;
    // Without a URL the address stays unset, which is not the same as an empty one.
    if (!url.empty()) holder->address = url;
    list.push_back(holder.get());
    // Only the first tab becomes active by being added; later ones need activate().
    if (!active) active = holder.get();
    return *holder;
  }
};

// These four follow the window's definition because they convert to its base or read its fields,
// which needs the complete type.
inline ExtensionWindow* FakeExtensionTab::window() { return home; }
inline std::optional<std::size_t> FakeExtensionTab::index() {
  if (!home) return std::nullopt;
  // In a list of a, b, c the tab b answers 1, and 0 once a is removed. A tab whose home no longer
  // lists it has no index.
  auto it = std::find(home->list.begin(), home->list.end(), this);
  if (it == home->list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - home->list.begin());
}
inline bool FakeExtensionTab::selected() { return home && home->active == this; }
inline void FakeExtensionTab::activate(std::function<void()> done) {
  did.push_back("activate");
  if (home) home->active = this;
  done();
}

}  // namespace tolva::test
