/*
 * Runs sign-in flows for extensions: call checks the request, start opens the tab and keeps the
 * extension's reply in pending_ under its id, so one flow waits per extension. The reply leaves
 * the map either through intercept, which answers with the redirect address, or through
 * tabsChanged, end, detach or a newer start, which answer declined. The entry is taken out before
 * its reply runs, so a reply that calls back in finds that flow gone. intercept and tabsChanged do
 * nothing until watch has set browser_.
 */
#include "browser/extension_models/WebAuthFlows.h"

#include <glib.h>
#include <glibmm/main.h>

#include <set>
#include <vector>

#include "browser/Browser.h"
#include "pages/Tab.h"

using nlohmann::json;

namespace tolva {

WebAuthFlows::~WebAuthFlows() {
  // Idle callbacks queued by intercept hold a token of this lifetime; once it ends they return
  // without touching the destroyed object.
  lifetime_.end();
  tabsWatch_.disconnect();
}

std::optional<std::string> WebAuthFlows::redirectOwner(const std::string& url, const std::string& domain) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
  if (!uri) return std::nullopt;
  // Both pointers belong to uri, so they are compared or copied before the unref below.
  const char* scheme = g_uri_get_scheme(uri);
  const char* rawHost = g_uri_get_host(uri);
  const bool https = scheme && g_ascii_strcasecmp(scheme, "https") == 0;
  std::string host;
  if (rawHost) {
    gchar* lower = g_ascii_strdown(rawHost, -1);
    host = lower;
    g_free(lower);
  }
  g_uri_unref(uri);
  const std::string suffix = "." + domain;
  // The size check refuses a host with nothing in front of the suffix. With the domain
  // chromiumapp.org the suffix has 16 characters, so the host abc.chromiumapp.org (19) gives abc.
  if (!https || domain.empty() || host.size() <= suffix.size() || !host.ends_with(suffix)) return std::nullopt;
  return host.substr(0, host.size() - suffix.size());
}

std::optional<std::string> WebAuthFlows::authorizationUrl(const json& details) {
  if (!details.is_object()) return std::nullopt;
  const auto url = details.find("url");
  if (url == details.end() || !url->is_string()) return std::nullopt;
  // Only an address the browser opens as a web page: never a script, a file or data.
  const std::string address = url->get<std::string>();
  GUri* parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* scheme = parsed ? g_uri_get_scheme(parsed) : nullptr;
  const bool web = scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0);
  if (parsed) g_uri_unref(parsed);
  if (!web) return std::nullopt;
  return address;
}

void WebAuthFlows::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api != "identity.launchWebAuthFlow") return reply(nullptr, call.api + " isn't available in Tolva");
  // "interactive" and the rest are not read: every flow shows its tab.
  const auto url = authorizationUrl(call.first());
  if (!url) return reply(nullptr, std::string(noUrl));
  start(call.browser, call.extensionId, *url, std::move(reply));
}

void WebAuthFlows::start(Browser& browser, const std::string& extensionId, const std::string& url, ExtensionReply reply) {
  if (auto earlier = pending_.find(extensionId); earlier != pending_.end()) {
    auto finish = std::move(earlier->second.finish);
    pending_.erase(earlier);
    finish(nullptr, std::string(declined));
  }
  auto tab = browser.openTab(url, Focus::select, Placement::afterCurrent, nullptr);
  if (!tab) return reply(nullptr, std::string(declined));
  pending_[extensionId] = Flow{tab->id(), std::move(reply)};
  watch(browser);
}

void WebAuthFlows::watch(Browser& browser) {
  // One connection serves all waiting flows; it is made anew only for another browser or after
  // detach dropped it.
  if (browser_ != &browser || !tabsWatch_.connected()) {
    tabsWatch_.disconnect();
    browser_ = &browser;
    tabsWatch_ = browser.tabList.tabs.changed.connect([this](const TabListModel::TabList&) { tabsChanged(); });
  }
  // Checks at once as well, since a tab that left the list before the connection was made would
  // send no further change.
  tabsChanged();
}

void WebAuthFlows::tabsChanged() {
  if (!browser_) return;
  std::set<std::string> open;
  for (const auto& tab : browser_->tabList.tabs()) open.insert(tab->id());
  // The replies are collected and run after the loop: one that starts or ends a flow would change
  // pending_ under the iterator.
  std::vector<ExtensionReply> gone;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (open.count(it->second.tab)) {
      ++it;
      continue;
    }
    gone.push_back(std::move(it->second.finish));
    it = pending_.erase(it);
  }
  for (auto& finish : gone) finish(nullptr, std::string(declined));
}

bool WebAuthFlows::intercept(Tab& tab, const std::string& url) {
  const auto owner = redirectOwner(url, domain_);
  if (!owner || !browser_) return false;
  const auto flow = pending_.find(*owner);
  if (flow == pending_.end()) return false;
  // A copy, because the erase below destroys the flow while its tab id is still needed for
  // closing.
  const std::string flowTab = flow->second.tab;
  if (tab.id() != flowTab && !(tab.opener && *tab.opener == flowTab)) return false;
  // Gone from the waiting flows first, so the tabs closing below do not decline it.
  auto finish = std::move(flow->second.finish);
  pending_.erase(flow);
  finish(url, std::nullopt);
  // The engine is still inside this tab's signal: the tabs close once it has returned.
  std::vector<std::string> closing;
  if (tab.id() != flowTab) closing.push_back(tab.id());
  closing.push_back(flowTab);
  // The tabs are held by id and looked up again, as either may be gone by the time the idle
  // callback runs; detach may also have cleared browser_.
  Glib::signal_idle().connect_once([this, closing, alive = lifetime_.token()] {
    if (alive.expired() || !browser_) return;
    for (const auto& id : closing)
      if (auto open = browser_->tabWithID(id)) browser_->close(*open);
  });
  return true;
}

void WebAuthFlows::end(const std::string& extensionId) {
  auto flow = pending_.find(extensionId);
  if (flow == pending_.end()) return;
  auto finish = std::move(flow->second.finish);
  pending_.erase(flow);
  finish(nullptr, std::string(declined));
}

void WebAuthFlows::detach() {
  tabsWatch_.disconnect();
  browser_ = nullptr;
  // A moved-from map has no guaranteed content, so the clear makes sure that replies run below see
  // no waiting flow.
  auto flows = std::move(pending_);
  pending_.clear();
  for (auto& [id, flow] : flows) flow.finish(nullptr, std::string(declined));
}

std::optional<std::string> WebAuthFlows::tabOf(const std::string& extensionId) const {
  const auto flow = pending_.find(extensionId);
  if (flow == pending_.end()) return std::nullopt;
  return flow->second.tab;
}

}  // namespace tolva
