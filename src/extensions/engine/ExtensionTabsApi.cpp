/*
 * Answers extensions' tabs calls and turns the tab registry's signals into tabs events. A call
 * enters through call(), which finds the caller's context, checks the JSON arguments and either
 * replies at once or hands the reply to a callback that runs when the tab, the delegate or the
 * capture is done. Tabs named by id are looked up through visible(), so a private tab the caller
 * may not see is answered like one that does not exist, and describeFor() strips what the caller
 * may not read. In the other direction, the signal handlers go through announce(), which builds
 * the arguments separately for each extension. Callbacks that come back to this object check a
 * weak pointer to alive_ before touching any member.
 */
#include "extensions/engine/ExtensionTabsApi.h"

#include <algorithm>

#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionTab.h"
#include "extensions/engine/ExtensionTabCapture.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "extensions/engine/ExtensionWindow.h"
#include "extensions/engine/MatchPattern.h"
#include "extensions/engine/UrlGlob.h"

namespace tolva {

namespace {

using json = nlohmann::json;

std::string noTab(int id) { return "No tab with id: " + std::to_string(id) + "."; }

std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return "";
  std::string scheme = url.substr(0, colon);
  // The parameter is unsigned because std::tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

// A relative address in an extension's call is one of its own files.
std::string resolved(const ExtensionContext& context, const std::string& url) {
  // Empty has to stay empty, because in a tab request it asks for a blank page.
  if (url.empty()) return url;
  // A colon ends a scheme only when it comes before the first slash. In "pages/a:b.html" the colon
  // is at 7 and the slash at 5, so this is a file of the extension. "about:blank" has no slash,
  // find() gives npos, which is larger than any position, and the address is kept.
  if (!schemeOf(url).empty() && url.find(':') < url.find('/')) return url;
  return context.url(url);
}

// Tells "not given" apart from "given as false": the result says whether the key is there and not
// null, and `out` is written only then. A value that is not a boolean counts as given and false,
// so {"pinned": 1} returns true with `out` false. Callers must not read `out` after a false
// result.
bool optionalBool(const json& object, const char* key, bool& out) {
  if (!object.contains(key) || object[key].is_null()) return false;
  out = object[key].is_boolean() && object[key].get<bool>();
  return true;
}

}  // namespace

// The slots capture `this`, so each connection is kept for the destructor to cut. Handlers that
// dereference idOf() rely on the registry knowing the tab's id while it signals.
ExtensionTabsApi::ExtensionTabsApi(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionTabRegistry& registry)
    : contexts_(contexts), events_(events), registry_(registry) {
  connections_.push_back(registry_.tabOpened().connect([this](ExtensionTab& tab) {
    // Remembered even during a replacement, so that the first zoom change of the new tab has a
    // right old factor.
    zooms_[*registry_.idOf(tab)] = tab.zoomFactor();
    // A tab that takes another's place is told as onReplaced alone.
    if (registry_.replacing()) return;
    announce(&tab, "tabs.onCreated", [this, &tab](const ExtensionContext& c) -> std::optional<json> {
      return json::array({describeFor(c, tab, registry_)});
    });
  }));
  // The ids arrive as arguments and are not looked up. The zoom is forgotten before the test for a
  // replacement, or the entry of a replaced tab would stay in the map.
  connections_.push_back(registry_.tabClosed().connect([this](ExtensionTab& tab, int id, int windowId, bool closing) {
    zooms_.erase(id);
    if (registry_.replacing()) return;
    announce(&tab, "tabs.onRemoved", [&](const ExtensionContext&) -> std::optional<json> {
      return json::array({id, {{"windowId", windowId}, {"isWindowClosing", closing}}});
    });
  }));
  connections_.push_back(registry_.tabReplaced().connect([this](int added, int removed) {
    // The new tab decides who is told, since announce() needs a tab to test for visibility.
    ExtensionTab* tab = registry_.tab(added);
    if (!tab) return;
    announce(tab, "tabs.onReplaced", [&](const ExtensionContext&) -> std::optional<json> {
      return json::array({added, removed});
    });
  }));
  connections_.push_back(registry_.tabMoved().connect([this](ExtensionTab& tab, std::size_t from, int oldWindow) {
    const int id = *registry_.idOf(tab);
    const int windowId = registry_.windowIdOf(tab);
    const int to = tab.index() ? static_cast<int>(*tab.index()) : -1;
    // A change of window is told as a pair of events, detached first, and not as onMoved. If tab 7
    // goes from window 1, position 2, to window 3, position 0, onDetached carries 1 and 2, then
    // onAttached carries 3 and 0.
    if (oldWindow != windowId) {
      announce(&tab, "tabs.onDetached", [&](const ExtensionContext&) -> std::optional<json> {
        return json::array({id, {{"oldWindowId", oldWindow}, {"oldPosition", from}}});
      });
      announce(&tab, "tabs.onAttached", [&](const ExtensionContext&) -> std::optional<json> {
        return json::array({id, {{"newWindowId", windowId}, {"newPosition", to}}});
      });
      return;
    }
    announce(&tab, "tabs.onMoved", [&](const ExtensionContext&) -> std::optional<json> {
      return json::array({id, {{"windowId", windowId}, {"fromIndex", from}, {"toIndex", to}}});
    });
  }));
  connections_.push_back(registry_.tabActivated().connect([this](ExtensionTab& tab, ExtensionTab* previous) {
    const int id = *registry_.idOf(tab);
    const int windowId = registry_.windowIdOf(tab);
    announce(&tab, "tabs.onActivated", [&](const ExtensionContext& c) -> std::optional<json> {
      json info = {{"tabId", id}, {"windowId", windowId}};
      // The previous tab may be private while the new one is not. Its id is then left out for
      // extensions that may not see it, as it is when there was no previous tab.
      if (previous && sees(c, *previous)) info["previousTabId"] = *registry_.idOf(*previous);
      return json::array({info});
    });
    // Only one tab is highlighted at a time here, so each activation is also told as a highlight
    // with a list of one id.
    announce(&tab, "tabs.onHighlighted", [&](const ExtensionContext&) -> std::optional<json> {
      return json::array({{{"windowId", windowId}, {"tabIds", {id}}}});
    });
  }));
  connections_.push_back(registry_.tabChanged().connect([this](ExtensionTab& tab, unsigned changes) { changed(tab, changes); }));
}

// Cutting the connections stops the signals. Replies still pending are covered by alive_, which is
// released with the members and makes their weak pointers expire.
ExtensionTabsApi::~ExtensionTabsApi() {
  for (auto& c : connections_) c.disconnect();
}

bool ExtensionTabsApi::sees(const ExtensionContext& context, ExtensionTab& tab) {
  return !tab.isPrivate() || context.privateAccess();
}

// Reading requires seeing, so the "tabs" permission alone does not open a private tab. Without
// that permission the answer depends on the tab's present address and can change with each
// navigation; a tab without an address is then unreadable.
bool ExtensionTabsApi::reads(const ExtensionContext& context, ExtensionTab& tab) {
  if (!sees(context, tab)) return false;
  if (context.has("tabs")) return true;
  const auto url = tab.url();
  return url && context.hasAccessToURL(*url);
}

// Starts from the registry's full description and removes the readable parts, so a new field in
// that description reaches every extension that sees the tab unless it is also erased here.
// Erasing a key that is absent does nothing.
json ExtensionTabsApi::describeFor(const ExtensionContext& context, ExtensionTab& tab, ExtensionTabRegistry& registry) {
  json out = registry.describe(tab);
  if (!reads(context, tab)) {
    out.erase("url");
    out.erase("title");
    out.erase("favIconUrl");
    out.erase("pendingUrl");
  }
  return out;
}

// Expects an address that has already been through resolved(), as in create() and update(). An
// empty address has no scheme and passes.
std::string ExtensionTabsApi::refusal(const ExtensionContext& context, const std::string& url) {
  const std::string scheme = schemeOf(url);
  if (scheme == "javascript") return "Cannot navigate a tab to a javascript: URL; use scripting.executeScript.";
  if (scheme == "file" && !context.fileAccess()) return "Cannot navigate to a file: URL without the user's leave to access files.";
  if (scheme == "chrome-extension" && !context.owns(url)) {
    // Another extension's pages open only where that extension lists them as web accessible: the
    // navigation itself checks that; here only the extension's own pages are plainly allowed.
    return "";
  }
  return "";
}

// Falls through to the last focused window when the sender has no tab, when the registry does not
// know that tab, or when the tab has no window. The result can be null, so callers have to check
// it.
ExtensionWindow* ExtensionTabsApi::currentWindow(const ExtensionCall& call, ExtensionTabRegistry& registry) {
  if (call.sender.tabId)
    if (auto* tab = registry.tab(*call.sender.tabId))
      if (auto* window = tab->window()) return window;
  return registry.lastFocusedWindow();
}

ExtensionTab* ExtensionTabsApi::visible(ExtensionContext& context, int tabId) {
  auto* tab = registry_.tab(tabId);
  return tab && sees(context, *tab) ? tab : nullptr;
}

// An explicit id never falls back to another tab: an unknown id 99 gives an error, not the active
// tab. `error` is set whenever the result is null.
ExtensionTab* ExtensionTabsApi::target(ExtensionContext& context, const ExtensionCall& call, std::size_t at,
                                       std::string& error) {
  if (call.args.size() > at && call.args[at].is_number_integer()) {
    const int id = call.args[at].get<int>();
    auto* tab = visible(context, id);
    if (!tab) error = noTab(id);
    return tab;
  }
  // The active tab steps in only when the sender has no tab known to the registry. If the tab
  // found this way is hidden from the extension, the call fails and no further tab is tried.
  ExtensionTab* tab = call.sender.tabId ? registry_.tab(*call.sender.tabId) : nullptr;
  if (!tab) tab = registry_.activeTab();
  if (!tab || !sees(context, *tab)) {
    error = "No current tab.";
    return nullptr;
  }
  return tab;
}

// Returns one callback to hand to `count` actions, whose copies share the counter. With a count of
// 3 it goes 3, 2, 1, 0, and `done` runs at 0. If one action never calls back, `done` never runs. A
// count of 0 runs `done` at once, since nobody would call back.
std::function<void()> ExtensionTabsApi::afterAll(std::size_t count, std::function<void()> done) {
  if (count == 0) {
    done();
    return [] {};
  }
  auto left = std::make_shared<std::size_t>(count);
  auto shared = std::make_shared<std::function<void()>>(std::move(done));
  return [left, shared] {
    // The test for zero comes first because the counter is unsigned: a surplus call would
    // otherwise wrap it round to a huge number.
    if (*left && --*left == 0) (*shared)();
  };
}

void ExtensionTabsApi::announce(ExtensionTab* tab, const std::string& event,
                                const std::function<std::optional<json>(const ExtensionContext&)>& make) {
  // Loops over a copy of the list, so that a context added or removed while an event goes out
  // cannot invalidate the loop. A null `tab` skips the visibility test.
  for (const auto& context : std::vector(contexts_.contexts())) {
    if (tab && !sees(*context, *tab)) continue;
    if (auto args = make(*context)) events_.dispatch(context->id(), event, *args);
  }
}

// `changes` is a set of bits, so one signal can carry several changes. Zoom has its own event and
// adds nothing to the onUpdated info, so a change of zoom alone sends no onUpdated.
void ExtensionTabsApi::changed(ExtensionTab& tab, unsigned changes) {
  const int id = *registry_.idOf(tab);
  if (changes & ExtensionTabZoom) {
    const double now = tab.zoomFactor();
    // The tab only knows its present zoom, so the old one comes from the map, or is 1.0 if none
    // was stored. Going from 1.0 to 1.25 sends one event and stores 1.25; a second signal at 1.25
    // is silent.
    const double before = zooms_.count(id) ? zooms_[id] : 1.0;
    zooms_[id] = now;
    if (now != before)
      announce(&tab, "tabs.onZoomChange", [&](const ExtensionContext&) -> std::optional<json> {
        return json::array({{{"tabId", id},
                             {"oldZoomFactor", before},
                             {"newZoomFactor", now},
                             {"zoomSettings", {{"mode", "automatic"}, {"scope", "per-origin"}}}}});
      });
  }
  announce(&tab, "tabs.onUpdated", [&](const ExtensionContext& c) -> std::optional<json> {
    json info = json::object();
    // Worked out per extension: when only the title changed, an extension that may not read the
    // tab ends up with an empty info and gets no event.
    const bool readable = reads(c, tab);
    if (changes & ExtensionTabLoading) info["status"] = tab.loadingComplete() ? "complete" : "loading";
    if ((changes & ExtensionTabURL) && readable) info["url"] = tab.url().value_or("");
    if ((changes & ExtensionTabTitle) && readable) info["title"] = tab.title();
    if (changes & ExtensionTabPinned) info["pinned"] = tab.pinned();
    if (changes & ExtensionTabAudible) info["audible"] = tab.playingAudio();
    if (changes & ExtensionTabMuted) info["mutedInfo"] = {{"muted", tab.muted()}};
    // A change the extension may not read is no change to it.
    if (info.empty()) return std::nullopt;
    return json::array({id, info, describeFor(c, tab, registry_)});
  });
}

// Branches on the method name without its "tabs." prefix. In a reply the second argument is the
// error, and nullopt means success, even when the value is null.
void ExtensionTabsApi::call(const ExtensionCall& call, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, "The extension is not loaded.");
  const auto& args = call.args;
  const std::string& m = call.method;
  // Callbacks below capture this weak pointer and not alive_ itself, since a shared copy would
  // keep the flag from ever expiring.
  auto alive = std::weak_ptr<bool>(alive_);
  if (m == "query") return query(*context, call, args.empty() ? json::object() : args[0], reply);
  if (m == "get") {
    if (args.empty() || !args[0].is_number_integer()) return reply(nullptr, "tabs.get needs a tab id.");
    auto* tab = visible(*context, args[0].get<int>());
    if (!tab) return reply(nullptr, noTab(args[0].get<int>()));
    return reply(describeFor(*context, *tab, registry_), std::nullopt);
  }
  if (m == "getCurrent") {
    // Unlike target(), this does not fall back to the active tab: a caller that is not in a tab
    // gets null as a successful answer.
    auto* tab = call.sender.tabId ? visible(*context, *call.sender.tabId) : nullptr;
    return reply(tab ? describeFor(*context, *tab, registry_) : json(nullptr), std::nullopt);
  }
  // A missing or unfit argument counts as an empty object and opens a tab with the defaults of the
  // request.
  if (m == "create") return create(context, args.empty() || !args[0].is_object() ? json::object() : args[0], reply);
  if (m == "update") {
    // update(tabId?, properties)
    const bool named = !args.empty() && args[0].is_number_integer();
    // The id is optional, so the place of the properties depends on it: update(7, {...}) has them
    // at 1, update({...}) at 0. With no properties the object is empty and the tab is only
    // described.
    const json properties = args.size() > (named ? 1u : 0u) ? args[named ? 1 : 0] : json::object();
    if (!properties.is_object()) return reply(nullptr, "tabs.update needs an object of properties.");
    std::string error;
    auto* tab = target(*context, call, 0, error);
    if (!tab) return reply(nullptr, error);
    return update(context, *tab, properties, reply);
  }
  if (m == "remove") {
    std::vector<int> ids;
    if (!args.empty() && args[0].is_number_integer()) ids.push_back(args[0].get<int>());
    else if (!args.empty() && args[0].is_array())
      for (const auto& v : args[0])
        if (v.is_number_integer()) ids.push_back(v.get<int>());
    if (ids.empty()) return reply(nullptr, "tabs.remove needs a tab id or a list of them.");
    Tabs tabs;
    // All ids are looked up before the first tab is closed, so one unknown id refuses the whole
    // call and closes nothing.
    for (int id : ids) {
      auto* tab = visible(*context, id);
      if (!tab) return reply(nullptr, noTab(id));
      tabs.push_back(tab);
    }
    auto done = afterAll(tabs.size(), [reply] { reply(nullptr, std::nullopt); });
    for (auto* tab : tabs) tab->close(done);
    return;
  }
  if (m == "reload" || m == "goBack" || m == "goForward" || m == "getZoom" || m == "setZoom" || m == "duplicate" ||
      m == "getZoomSettings" || m == "setZoomSettings") {
    std::string error;
    auto* tab = target(*context, call, 0, error);
    if (!tab) return reply(nullptr, error);
    // Position of the first argument after the optional tab id: 1 for reload(7, {...}), 0 for
    // reload({...}).
    const std::size_t rest = !args.empty() && args[0].is_number_integer() ? 1 : 0;
    if (m == "reload") {
      bool bypass = false;
      if (args.size() > rest && args[rest].is_object()) optionalBool(args[rest], "bypassCache", bypass);
      return tab->reload(bypass, [reply] { reply(nullptr, std::nullopt); });
    }
    if (m == "goBack") return tab->goBack([reply] { reply(nullptr, std::nullopt); });
    if (m == "goForward") return tab->goForward([reply] { reply(nullptr, std::nullopt); });
    if (m == "getZoom") return reply(tab->zoomFactor(), std::nullopt);
    // These fixed values match the zoomSettings sent with onZoomChange in changed().
    if (m == "getZoomSettings")
      return reply({{"mode", "automatic"}, {"scope", "per-origin"}, {"defaultZoomFactor", 1.0}}, std::nullopt);
    if (m == "setZoomSettings") return reply(nullptr, std::nullopt);
    if (m == "setZoom") {
      if (args.size() <= rest || !args[rest].is_number()) return reply(nullptr, "tabs.setZoom needs a zoom factor.");
      double factor = args[rest].get<double>();
      if (factor < 0) return reply(nullptr, "The zoom factor may not be negative.");
      if (factor == 0) factor = 1.0;  // 0 asks for the default
      return tab->setZoomFactor(factor, [reply] { reply(nullptr, std::nullopt); });
    }
    // duplicate
    return tab->duplicate([this, alive, context, reply](ExtensionTab* copy) {
      if (alive.expired()) return reply(nullptr, std::nullopt);
      // The copy may be missing or unknown to the registry. Both give null without an error, and
      // the test keeps describeFor() from being asked about such a tab.
      if (!copy || !registry_.idOf(*copy)) return reply(nullptr, std::nullopt);
      reply(describeFor(*context, *copy, registry_), std::nullopt);
    });
  }
  if (m == "move") return move(*context, call, reply);
  if (m == "captureVisibleTab") {
    // captureVisibleTab(windowId?, options?)
    std::size_t at = 0;
    // `at` becomes the place of the options. It is 1 after a window id or after a null standing in
    // for one, and stays 0 when the options come first, as in captureVisibleTab({format: "png"}).
    ExtensionWindow* window = nullptr;
    if (!args.empty() && args[0].is_number_integer()) {
      const int wanted = args[0].get<int>();
      // currentId is a marker and not a real id, so it must not be looked up in the registry.
      window = wanted == ExtensionWindow::currentId ? currentWindow(call, registry_) : registry_.window(wanted);
      if (!window) return reply(nullptr, "No window with id: " + std::to_string(wanted) + ".");
      at = 1;
    } else {
      if (!args.empty() && args[0].is_null()) at = 1;
      window = currentWindow(call, registry_);
    }
    ExtensionTab* tab = window ? window->activeTab() : nullptr;
    if (!tab || !registry_.idOf(*tab) || !sees(*context, *tab)) return reply(nullptr, "No active tab to capture.");
    // Only a page the extension may read may be pictured.
    const auto url = tab->url();
    // Asks for access to the address directly and not through reads(), because the "tabs"
    // permission would satisfy reads() but does not cover the content of the page.
    if (!url || !context->hasAccessToURL(*url))
      return reply(nullptr, "Either the '<all_urls>' or 'activeTab' permission is required.");
    // JPEG at quality 92 is the default. Any format other than "png" also ends up as JPEG.
    auto format = ExtensionTabCapture::Format::jpeg;
    int quality = 92;
    if (args.size() > at && args[at].is_object()) {
      const json& options = args[at];
      if (options.contains("format") && options["format"] == "png") format = ExtensionTabCapture::Format::png;
      if (options.contains("quality") && options["quality"].is_number_integer()) quality = options["quality"].get<int>();
    }
    if (!tab->webView()) return reply(nullptr, "The tab has no page to capture.");
    return ExtensionTabCapture::capture(tab->webView(), format, quality, [reply](std::optional<std::string> data) {
      if (!data) return reply(nullptr, "The page could not be captured.");
      reply(*data, std::nullopt);
    });
  }
  if (m == "highlight") {
    if (args.empty() || !args[0].is_object()) return reply(nullptr, "tabs.highlight needs highlightInfo.");
    const json& info = args[0];
    ExtensionWindow* window = info.contains("windowId") && info["windowId"].is_number_integer() &&
                                      info["windowId"].get<int>() != ExtensionWindow::currentId
                                  ? registry_.window(info["windowId"].get<int>())
                                  : currentWindow(call, registry_);
    if (!window) return reply(nullptr, "No window with that id.");
    std::vector<int> indexes;
    if (info.contains("tabs") && info["tabs"].is_number_integer()) indexes.push_back(info["tabs"].get<int>());
    else if (info.contains("tabs") && info["tabs"].is_array())
      for (const auto& v : info["tabs"])
        if (v.is_number_integer()) indexes.push_back(v.get<int>());
    if (indexes.empty()) return reply(nullptr, "No tabs given to highlight.");
    Tabs shown;
    // Positions count only the tabs this extension sees, as in query(). With tabs A, P and B,
    // where P is private and hidden from it, index 1 means B.
    for (auto* t : window->tabs())
      if (sees(*context, *t)) shown.push_back(t);
    // Every index is checked, not just the one used, so a bad index anywhere in the list refuses
    // the call before any tab is activated.
    for (int i : indexes)
      if (i < 0 || static_cast<std::size_t>(i) >= shown.size()) return reply(nullptr, "No tab at index: " + std::to_string(i) + ".");
    // One tab is shown at a time: the first one given becomes the active one.
    ExtensionWindow* w = window;
    return shown[indexes.front()]->activate([this, alive, context, reply, w] {
      if (alive.expired()) return reply(nullptr, std::nullopt);
      // The tab list is built anew after the activation, so it shows the new active tab and leaves
      // out tabs the extension may not see.
      json out = registry_.describe(*w);
      json tabs = json::array();
      for (auto* t : w->tabs())
        if (sees(*context, *t)) tabs.push_back(describeFor(*context, *t, registry_));
      out["tabs"] = tabs;
      reply(out, std::nullopt);
    });
  }
  reply(nullptr, "tabs." + m + " is not supported.");
}

// Each filter that is given can only rule tabs out, so an empty object returns all the tabs the
// extension sees. Windows are filtered first, then the tabs inside them.
void ExtensionTabsApi::query(ExtensionContext& context, const ExtensionCall& call, const json& info, ExtensionReply reply) {
  if (!info.is_object()) return reply(nullptr, "tabs.query needs an object.");
  std::vector<MatchPattern> patterns;
  if (info.contains("url")) {
    std::vector<std::string> texts;
    if (info["url"].is_string()) texts.push_back(info["url"].get<std::string>());
    else if (info["url"].is_array())
      for (const auto& v : info["url"])
        if (v.is_string()) texts.push_back(v.get<std::string>());
    // One pattern that does not parse fails the whole query; entries that are not strings are
    // skipped. All patterns are ready before the first tab is tested.
    for (const auto& text : texts) {
      std::string error;
      auto pattern = MatchPattern::parse(text, &error);
      if (!pattern) return reply(nullptr, "Invalid url pattern '" + text + "'");
      patterns.push_back(*pattern);
    }
  }
  ExtensionWindow* current = currentWindow(call, registry_);
  ExtensionWindow* lastFocused = registry_.lastFocusedWindow();
  json out = json::array();
  for (auto* window : registry_.windows()) {
    const auto windowId = registry_.idOf(*window);
    if (info.contains("windowId") && info["windowId"].is_number_integer()) {
      const int wanted = info["windowId"].get<int>();
      // currentId is compared by window, any other value by id.
      if (wanted == ExtensionWindow::currentId ? window != current : windowId != wanted) continue;
    }
    bool flag;
    // The flag works both ways: true keeps only the current window, false keeps all the others.
    // The next filter does the same for the last focused window.
    if (optionalBool(info, "currentWindow", flag) && (window == current) != flag) continue;
    if (optionalBool(info, "lastFocusedWindow", flag) && (window == lastFocused) != flag) continue;
    // All windows count as "normal" here, so any other type matches nothing.
    if (info.contains("windowType") && info["windowType"].is_string() && info["windowType"] != "normal") continue;
    std::size_t index = 0;
    for (auto* tab : window->tabs()) {
      if (!registry_.idOf(*tab) || !sees(context, *tab)) continue;
      // Counted before the other filters, so `index` is the position among the visible tabs and
      // not among the matches. If the second visible tab is the only pinned one, it has index 1
      // here.
      const std::size_t at = index++;
      if (optionalBool(info, "active", flag) && tab->selected() != flag) continue;
      if (optionalBool(info, "highlighted", flag) && tab->selected() != flag) continue;
      if (optionalBool(info, "pinned", flag) && tab->pinned() != flag) continue;
      if (optionalBool(info, "audible", flag) && tab->playingAudio() != flag) continue;
      if (optionalBool(info, "muted", flag) && tab->muted() != flag) continue;
      // Tabs are treated as never discarded, never frozen and always discardable. Asking for the
      // opposite matches nothing, while the agreeing value rules nothing out.
      if (optionalBool(info, "discarded", flag) && flag) continue;
      if (optionalBool(info, "frozen", flag) && flag) continue;
      if (optionalBool(info, "autoDiscardable", flag) && !flag) continue;
      if (info.contains("index") && info["index"].is_number_integer() &&
          static_cast<long long>(at) != info["index"].get<long long>())
        continue;
      // There are no tab groups here, so -1, for a tab in no group, is the only id that matches.
      if (info.contains("groupId") && info["groupId"].is_number_integer() && info["groupId"].get<int>() != -1) continue;
      if (info.contains("status") && info["status"].is_string() &&
          info["status"].get<std::string>() != (tab->loadingComplete() ? "complete" : "loading"))
        continue;
      // Matching on address or title would tell what the extension may not read: unreadable tabs never match.
      if (!patterns.empty() || (info.contains("title") && info["title"].is_string())) {
        if (!reads(context, *tab)) continue;
        const std::string url = tab->url().value_or("");
        // One matching pattern is enough, but if a title is given as well it has to match too.
        if (!patterns.empty() &&
            std::none_of(patterns.begin(), patterns.end(), [&](const MatchPattern& p) { return p.matches(url); }))
          continue;
        if (info.contains("title") && info["title"].is_string() &&
            !UrlGlob::wildcardMatch(info["title"].get<std::string>(), tab->title(), true))
          continue;
      }
      out.push_back(describeFor(context, *tab, registry_));
    }
  }
  reply(out, std::nullopt);
}

void ExtensionTabsApi::create(std::shared_ptr<ExtensionContext> context, const json& properties, ExtensionReply reply) {
  ExtensionTabRequest request;
  if (properties.contains("url") && properties["url"].is_string())
    request.url = resolved(*context, properties["url"].get<std::string>());
  // Checked after the address is resolved and before the delegate is asked, so a refused address
  // opens no tab.
  if (auto why = refusal(*context, request.url); !why.empty()) return reply(nullptr, why);
  bool flag;
  // `selected` is consulted only when `active` is not given, so `active` wins if both are there.
  if (optionalBool(properties, "active", flag)) request.active = flag;
  else if (optionalBool(properties, "selected", flag)) request.active = flag;
  if (optionalBool(properties, "pinned", flag)) request.pinned = flag;
  std::optional<std::size_t> index;
  if (properties.contains("index") && properties["index"].is_number_integer() && properties["index"].get<int>() >= 0)
    index = properties["index"].get<std::size_t>();
  auto alive = std::weak_ptr<bool>(alive_);
  // The lambda holds the context by shared pointer, so the context lives until the tab is there
  // and the reply is made.
  contexts_.delegate().openNewTab(request, *context, [this, alive, context, reply, index](ExtensionTab* tab) {
    if (alive.expired()) return reply(nullptr, std::nullopt);
    if (!tab) return reply(nullptr, "The tab could not be opened.");
    auto answer = [this, alive, context, reply, tab] {
      if (alive.expired()) return reply(nullptr, std::nullopt);
      // The tab may have been closed during the move, so it is checked against the registry again
      // before it is described.
      if (!registry_.idOf(*tab)) return reply(nullptr, "The tab was closed before it opened.");
      reply(describeFor(*context, *tab, registry_), std::nullopt);
    };
    // Moves only when the tab is not already in the wanted place. The answer waits for the move,
    // so the described tab shows its final position.
    if (index && tab->index() != index) return tab->moveTo(*index, tab->window(), answer);
    answer();
  });
}

// The address is checked before any step is queued, so a refusal leaves the tab unchanged,
// including its pinned and muted state.
void ExtensionTabsApi::update(std::shared_ptr<ExtensionContext> context, ExtensionTab& tab, const json& properties,
                              ExtensionReply reply) {
  std::optional<std::string> url;
  if (properties.contains("url") && properties["url"].is_string()) {
    url = resolved(*context, properties["url"].get<std::string>());
    if (auto why = refusal(*context, *url); !why.empty()) return reply(nullptr, why);
  }
  // The steps keep the id and not the reference, which could dangle once the tab is closed between
  // two steps.
  const int id = *registry_.idOf(tab);
  // The steps run one after another; each looks the tab up again, as any may close it.
  std::vector<std::function<void(ExtensionTab&, std::function<void()>)>> steps;
  if (url) steps.push_back([u = *url](ExtensionTab& t, std::function<void()> next) { t.loadURL(u, std::move(next)); });
  bool flag;
  if (optionalBool(properties, "pinned", flag))
    steps.push_back([flag](ExtensionTab& t, std::function<void()> next) {
      // Nothing to change, so the chain goes on at once. Leaving out next() would stop it and the
      // call would never be answered.
      if (t.pinned() == flag) return next();
      t.setPinned(flag, std::move(next));
    });
  if (optionalBool(properties, "muted", flag))
    steps.push_back([flag](ExtensionTab& t, std::function<void()> next) { t.setMuted(flag, std::move(next)); });
  // Only true has an effect: a false value queues no step. The three keys mean the same, and one
  // step serves them all.
  bool activate = false;
  if (optionalBool(properties, "active", flag) && flag) activate = true;
  if (optionalBool(properties, "highlighted", flag) && flag) activate = true;
  if (optionalBool(properties, "selected", flag) && flag) activate = true;
  if (activate) steps.push_back([](ExtensionTab& t, std::function<void()> next) { t.activate(std::move(next)); });

  auto alive = std::weak_ptr<bool>(alive_);
  // Runs the steps in the order queued, each started by the callback of the one before. With a
  // url, pinned and active, run(0) loads, run(1) pins, run(2) activates and run(3) finds no step
  // left and replies.
  auto run = std::make_shared<std::function<void(std::size_t)>>();
  *run = [this, alive, context, reply, id, steps, run](std::size_t at) {
    if (alive.expired()) return reply(nullptr, std::nullopt);
    auto* now = registry_.tab(id);
    // A tab closed on the way ends the chain early, and the reply is null without an error.
    if (!now || at == steps.size()) {
      reply(now ? describeFor(*context, *now, registry_) : json(nullptr), std::nullopt);
      *run = nullptr;  // ends the cycle of the function holding itself
      return;
    }
    steps[at](*now, [run, at] {
      // The function is empty once the chain has ended, so a late or repeated callback does
      // nothing.
      if (*run) (*run)(at + 1);
    });
  };
  (*run)(0);
}

void ExtensionTabsApi::move(ExtensionContext& context, const ExtensionCall& call, ExtensionReply reply) {
  const auto& args = call.args;
  std::vector<int> ids;
  // Decides the shape of the answer: a list gets a list back, even with one id in it, and a single
  // id gets a single tab.
  const bool many = !args.empty() && args[0].is_array();
  if (!args.empty() && args[0].is_number_integer()) ids.push_back(args[0].get<int>());
  else if (many)
    for (const auto& v : args[0])
      if (v.is_number_integer()) ids.push_back(v.get<int>());
  if (ids.empty() || args.size() < 2 || !args[1].is_object() || !args[1].contains("index") ||
      !args[1]["index"].is_number_integer())
    return reply(nullptr, "tabs.move needs tab ids and moveProperties with an index.");
  const json& props = args[1];
  // Stays null when no window is named; each tab then moves within its own window.
  ExtensionWindow* window = nullptr;
  if (props.contains("windowId") && props["windowId"].is_number_integer()) {
    const int wanted = props["windowId"].get<int>();
    window = wanted == ExtensionWindow::currentId ? currentWindow(call, registry_) : registry_.window(wanted);
    if (!window) return reply(nullptr, "No window with id: " + std::to_string(wanted) + ".");
  }
  Tabs tabs;
  // As in remove, every id has to be visible before the first tab moves, so an unknown id moves
  // nothing.
  for (int id : ids) {
    auto* tab = visible(context, id);
    if (!tab) return reply(nullptr, noTab(id));
    tabs.push_back(tab);
  }
  // -1 is the end of the window; each following tab goes after the one before it.
  int index = props["index"].get<int>();
  auto alive = std::weak_ptr<bool>(alive_);
  // The callbacks may run after this method returns, when the `context` reference could be stale,
  // so a shared pointer is taken for them.
  auto shared = contexts_.context(context.id());
  auto done = afterAll(tabs.size(), [this, alive, shared, ids, many, reply] {
    if (alive.expired() || !shared) return reply(nullptr, std::nullopt);
    json out = json::array();
    // The tabs are looked up again by id, in the order of the call. One that was closed meanwhile
    // is left out of the list, or gives null for a single id.
    for (int id : ids)
      if (auto* tab = visible(*shared, id)) out.push_back(describeFor(*shared, *tab, registry_));
    if (many) return reply(out, std::nullopt);
    reply(out.empty() ? json(nullptr) : out[0], std::nullopt);
  });
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    ExtensionWindow* to = window ? window : tabs[i]->window();
    const std::size_t count = to ? to->tabs().size() : 0;
    // With an index of 2 and three tabs, the places asked for are 2, 3 and 4, which keeps the tabs
    // in the order they were named.
    std::size_t at = index < 0 ? (count ? count - 1 : 0) : static_cast<std::size_t>(index) + (index < 0 ? 0 : i);
    tabs[i]->moveTo(at, to, done);
  }
}

}  // namespace tolva
