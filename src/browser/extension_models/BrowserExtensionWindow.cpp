/*
 * Answers the engine's questions about the one browser window by asking `owner_` each time, so
 * nothing here can go stale. Tabs come from the browser, filtered to those extensions may see;
 * focus, state and frames come from the window facts, with neutral answers when there are none.
 */
#include "browser/extension_models/BrowserExtensionWindow.h"

#include "browser/Browser.h"
#include "browser/extension_models/BrowserExtensionTab.h"
#include "browser/extension_models/ExtensionTabAdapters.h"
#include "browser/extension_models/ExtensionWindowFacts.h"
#include "pages/Tab.h"

namespace tolva {

std::vector<ExtensionTab*> BrowserExtensionWindow::tabs() {
  std::vector<ExtensionTab*> out;
  // The pointers are borrowed from `owner_`, in the order of its open tabs.
  for (const auto& tab : owner_.openTabs()) out.push_back(&owner_.adapter(tab));
  return out;
}

ExtensionTab* BrowserExtensionWindow::activeTab() {
  Tab* current = owner_.browser().current();
  // With a tab in front that extensions may not see, they are told of no active tab.
  if (!current || !owner_.visible(*current)) return nullptr;
  return &owner_.adapter(*current);
}

bool BrowserExtensionWindow::focused() {
  auto* facts = owner_.windowFacts();
  return facts && facts->focused();
}

ExtensionWindowState BrowserExtensionWindow::state() {
  auto* facts = owner_.windowFacts();
  return facts ? facts->state() : ExtensionWindowState::Normal;
}

std::optional<ExtensionWindowFrame> BrowserExtensionWindow::frame() {
  auto* facts = owner_.windowFacts();
  return facts ? facts->frame() : std::nullopt;
}

std::optional<ExtensionWindowFrame> BrowserExtensionWindow::screenFrame() {
  auto* facts = owner_.windowFacts();
  return facts ? facts->screenFrame() : std::nullopt;
}

void BrowserExtensionWindow::focus(std::function<void()> done) {
  // Without window facts there is nothing to raise, but `done` is still called.
  if (auto* facts = owner_.windowFacts()) facts->present();
  done();
}

}  // namespace tolva
