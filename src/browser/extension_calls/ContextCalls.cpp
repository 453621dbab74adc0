/*
 * Answers runtime.getContexts with a list put together anew for each call. The background comes
 * from the extension itself, the popup and the offscreen document from the two source callbacks,
 * in that order and at most one of each. The entries function then applies the caller's filter and
 * shapes what is left into Chrome's objects.
 */
#include "browser/extension_calls/ContextCalls.h"

#include <algorithm>

#include "browser/extension_calls/SidePanelCalls.h"
#include "core/UrlBits.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

namespace {

// A filter key read as a list of texts; none (no filtering) when it is anything else.
std::optional<std::vector<std::string>> texts(const json& filter, const char* key) {
  if (!filter.is_object()) return std::nullopt;
  const auto found = filter.find(key);
  if (found == filter.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *found) {
    // One item that is not text voids the whole list, which then filters nothing.
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  // An empty array comes back as an empty list, not as none, and among then lets nothing through.
  return out;
}

bool among(const std::optional<std::vector<std::string>>& list, const std::string& text) {
  return !list || std::find(list->begin(), list->end(), text) != list->end();
}

std::string originOf(const std::string& url) {
  return UrlBits::scheme(url).value_or("") + "://" + UrlBits::host(url);
}

}  // namespace

std::optional<std::string> ContextCalls::backgroundUrl(const ExtensionContext& context) {
  const json& manifest = context.extension().manifest();
  const auto background = manifest.find("background");
  if (background == manifest.end() || !background->is_object()) return std::nullopt;
  // The worker wins when the manifest names both; a value that is not text is passed over for the
  // next key.
  for (const char* key : {"service_worker", "page"})
    if (auto path = background->find(key); path != background->end() && path->is_string())
      return SidePanelCalls::pageUrl(context, path->get<std::string>());
  return std::nullopt;
}

json ContextCalls::entries(const std::string& extensionId, const std::vector<Found>& found, const json& filter) {
  const auto types = texts(filter, "contextTypes");
  const auto urls = texts(filter, "documentUrls");
  json out = json::array();
  for (const auto& context : found) {
    if (!among(types, context.type)) continue;
    const std::string url = context.url.value_or("");
    // A context without a known address is compared as "", so a documentUrls filter normally drops
    // it. Both filters have to let a context through.
    if (!among(urls, url)) continue;
    // The id is made from the extension and the type, as in "abc-POPUP". It stays unique because
    // call adds at most one context of a type; a second popup would need another scheme.
    out.push_back({{"contextType", context.type},
                   {"contextId", extensionId + "-" + context.type},
                   {"tabId", -1},
                   {"windowId", -1},
                   {"frameId", context.type == "BACKGROUND" ? -1 : 0},
                   {"documentUrl", url},
                   {"documentOrigin", context.url ? originOf(url) : std::string()},
                   {"incognito", false}});
  }
  return out;
}

void ContextCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api != "runtime.getContexts") return reply(nullptr, call.api + " isn't available in Tolva");
  std::vector<Found> found;
  // Goes by the declared kind, without asking whether the background is running at the moment.
  if (call.context.extension().background().kind != ExtensionBackground::Kind::none)
    found.push_back({"BACKGROUND", backgroundUrl(call.context)});
  // The popup source reports whichever extension has its popup open, so the id must be compared;
  // the offscreen source is asked by id. A source that was not set counts as having no context.
  if (auto popup = sources_.popup ? sources_.popup() : std::nullopt; popup && popup->first == call.extensionId)
    found.push_back({"POPUP", popup->second.empty() ? std::nullopt : std::optional(popup->second)});
  // An empty address means the document exists without one yet: it is still listed, with its url
  // as none.
  if (auto offscreen = sources_.offscreen ? sources_.offscreen(call.extensionId) : std::nullopt)
    found.push_back({"OFFSCREEN_DOCUMENT", offscreen->empty() ? std::nullopt : offscreen});
  reply(entries(call.extensionId, found, call.first()), std::nullopt);
}

}  // namespace tolva
