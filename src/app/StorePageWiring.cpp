#include "app/StorePageWiring.h"

#include <nlohmann/json.hpp>

#include "browser/Browser.h"
#include "browser/extension_models/ExtensionManager.h"
#include "extensions/StoreRelay.h"
#include "pages/PageCalls.h"
#include "pages/PageScripts.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

namespace tolva {

StorePageWiring::StorePageWiring(ExtensionManager& manager, const StoreRelay& relay)
    : manager_(manager), relay_(relay) {
  changed_ = manager_.changed().connect([this] { pushAll(); });
}

StorePageWiring::~StorePageWiring() {
  lifetime_.end();
  changed_.disconnect();
}

std::string StorePageWiring::script(const std::string& host) {
  const std::string& body = PageScripts::resource("store.js");
  if (body.empty()) return {};
  // The host is a checked setting, given as a JSON string: a value, never code.
  return body + "(" + nlohmann::json(host).dump() + ");";
}

std::string StorePageWiring::sitePattern(const std::string& host) {
  // The engine's patterns name no port: the store's host on any port, and the script itself checks the port.
  const std::size_t end = host.starts_with('[') ? host.find(']') + 1 : host.find(':');
  return "*://" + host.substr(0, end == 0 ? std::string::npos : end) + "/*";
}

void StorePageWiring::provideScript() const {
  PageScripts::provide(PageScripts::Slot::store, [host = relay_.host()](const PageScripts::Switches&) -> std::optional<PageScript> {
    return PageScript{"store", script(host), false, false, PageScript::World::program, {sitePattern(host)}};
  });
}

void StorePageWiring::watch(Tab& tab, PageView& page) {
  // The page belongs to the tab and its signals go with it.
  PageView* view = &page;
  page.reported.connect([this, alive = lifetime_.token(), &tab, view](const PageReport& report) {
    if (!alive.expired()) receive(tab, view->url(), report);
  });
  page.loadChanged.connect([this, alive = lifetime_.token(), &tab](PageView::LoadEvent event) {
    if (!alive.expired() && event == PageView::LoadEvent::finished) push(tab);
  });
}

void StorePageWiring::receive(Tab& tab, const std::string& address, const PageReport& report) {
  if (report.handler != "brennoStore" || report.world != PageSetup::world || !report.mainFrame) return;
  const StoreRelay::Message message = StoreRelay::read(report.body);
  if (relay_.startsInstall(message, address)) manager_.installFromStore(address, true);
  if (message.placed) tab.storePlaced.set(*message.placed);
}

void StorePageWiring::push(Tab& tab) {
  if (!tab.address() || !relay_.isStoreItem(*tab.address())) return;
  std::vector<std::string> ids;
  for (const auto& record : manager_.installed()) ids.push_back(record.id);
  PageCalls::pushStoreState(tab, ids, manager_.busy());
}

void StorePageWiring::pushAll() {
  if (!browser_) return;
  for (const auto& tab : browser_->tabList.tabs()) push(*tab);
}

}  // namespace tolva
