/*
 * Answers the windows calls of extensions and turns the registry's window signals into events for
 * them. The constructor connects to the signals and the destructor disconnects, so events flow
 * while the object lives. A call first finds the caller's context, then resolves a window through
 * the registry, passes it through sees() and replies with describe(). Opening and focusing may
 * finish later: their callbacks hold a weak reference to alive_ and check it before they touch
 * this object.
 */
#include "extensions/engine/ExtensionWindowsApi.h"

#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionTab.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "extensions/engine/ExtensionTabsApi.h"
#include "extensions/engine/ExtensionWindow.h"

namespace tolva {

namespace {

using json = nlohmann::json;
// The options object sits at a different index per method: 0 for getAll, 1 for get, where the
// window id comes first. A missing object, or a value that is not a boolean, counts as false
// instead of failing the call.
bool populate(const json& args, std::size_t at) {
  return args.size() > at && args[at].is_object() && args[at].contains("populate") && args[at]["populate"].is_boolean() &&
         args[at]["populate"].get<bool>();
}

}  // namespace

ExtensionWindowsApi::ExtensionWindowsApi(ExtensionContexts& contexts, ExtensionEvents& events,
                                         ExtensionTabRegistry& registry)
    : contexts_(contexts), events_(events), registry_(registry) {
  connections_.push_back(registry_.windowOpened().connect([this](ExtensionWindow& window) {
    // The loop runs over a copy of the list, so a context that comes or goes during a dispatch
    // does not disturb the iteration.
    for (const auto& context : std::vector(contexts_.contexts()))
      if (sees(*context, window))
        events_.dispatch(context->id(), "windows.onCreated", json::array({describe(*context, window, false)}));
  }));
  connections_.push_back(registry_.windowClosed().connect([this](int id) {
    // The window is gone: whether it was private is not known any more, so only what it was is sent.
    for (const auto& context : std::vector(contexts_.contexts()))
      events_.dispatch(context->id(), "windows.onRemoved", json::array({id}));
  }));
  connections_.push_back(registry_.focusChanged().connect([this](int id) {
    for (const auto& context : std::vector(contexts_.contexts())) {
      // noId means that no window has the focus and is passed on as it is; the registry is asked
      // only for real ids.
      auto* window = id == ExtensionTabRegistry::noId ? nullptr : registry_.window(id);
      // A private window an extension may not see is no window of ours to it.
      const int told = window && !sees(*context, *window) ? ExtensionTabRegistry::noId : id;
      // Contexts that may not see the focused window still get the event, with noId, so they learn
      // that the focus left the window they knew of.
      events_.dispatch(context->id(), "windows.onFocusChanged", json::array({told}));
    }
  }));
}

ExtensionWindowsApi::~ExtensionWindowsApi() {
  // The handlers capture this, so none may stay connected once the object is gone.
  for (auto& c : connections_) c.disconnect();
}

bool ExtensionWindowsApi::sees(const ExtensionContext& context, ExtensionWindow& window) const {
  return !window.isPrivate() || context.privateAccess();
}

json ExtensionWindowsApi::describe(const ExtensionContext& context, ExtensionWindow& window, bool withTabs) {
  json out = registry_.describe(window);
  if (withTabs) {
    json tabs = json::array();
    // A tab needs an id in the registry and must be visible to this extension; others are left out
    // without a trace in the answer.
    for (auto* tab : window.tabs())
      if (registry_.idOf(*tab) && ExtensionTabsApi::sees(context, *tab))
        tabs.push_back(ExtensionTabsApi::describeFor(context, *tab, registry_));
    out["tabs"] = tabs;
  }
  return out;
}

void ExtensionWindowsApi::call(const ExtensionCall& call, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, "The extension is not loaded.");
  const auto& args = call.args;
  const std::string& m = call.method;
  // Resolves an id for this caller. A window the extension may not see gives nullptr just like an
  // unknown id, so both end in the same "No window with id" text and the answer does not reveal a
  // private window.
  auto named = [&](int id) -> ExtensionWindow* {
    auto* window = id == ExtensionWindow::currentId ? ExtensionTabsApi::currentWindow(call, registry_) : registry_.window(id);
    return window && sees(*context, *window) ? window : nullptr;
  };
  auto noWindow = [](int id) { return "No window with id: " + std::to_string(id) + "."; };

  if (m == "getAll") {
    json out = json::array();
    for (auto* window : registry_.windows())
      if (sees(*context, *window)) out.push_back(describe(*context, *window, populate(args, 0)));
    return reply(out, std::nullopt);
  }
  if (m == "get") {
    if (args.empty() || !args[0].is_number_integer()) return reply(nullptr, "windows.get needs a window id.");
    auto* window = named(args[0].get<int>());
    if (!window) return reply(nullptr, noWindow(args[0].get<int>()));
    return reply(describe(*context, *window, populate(args, 1)), std::nullopt);
  }
  if (m == "getCurrent" || m == "getLastFocused") {
    // Both methods share the visibility check below: if the window found is private and hidden
    // from the caller, the call fails rather than falling back to another window.
    auto* window = m == "getCurrent" ? ExtensionTabsApi::currentWindow(call, registry_) : registry_.lastFocusedWindow();
    if (!window || !sees(*context, *window)) return reply(nullptr, "No current window.");
    return reply(describe(*context, *window, populate(args, 0)), std::nullopt);
  }
  if (m == "create") {
    const json data = args.empty() || !args[0].is_object() ? json::object() : args[0];
    ExtensionWindowRequest request;
    // url may be one string or a list; list items that are not strings are skipped. Without any
    // url the request goes out with no tabs named.
    if (data.contains("url") && data["url"].is_string()) request.tabUrls.push_back(data["url"].get<std::string>());
    else if (data.contains("url") && data["url"].is_array())
      for (const auto& v : data["url"])
        if (v.is_string()) request.tabUrls.push_back(v.get<std::string>());
    for (auto& url : request.tabUrls) {
      if (!url.empty() && url.find(':') == std::string::npos) url = context->url(url);
      // One refused address fails the whole call before the browser is asked for anything, so no
      // window opens with only some of the tabs.
      if (auto why = ExtensionTabsApi::refusal(*context, url); !why.empty()) return reply(nullptr, why);
    }
    if (data.contains("incognito") && data["incognito"].is_boolean() && data["incognito"].get<bool>() &&
        !context->privateAccess())
      return reply(nullptr, "The extension may not open private windows.");
    if (data.contains("focused") && data["focused"].is_boolean()) request.focused = data["focused"].get<bool>();
    // The browser may answer after this object is destroyed. The weak pointer expires with alive_,
    // so the callback can tell without reading through this.
    auto alive = std::weak_ptr<bool>(alive_);
    return contexts_.delegate().openNewWindow(request, *context, [this, alive, context, reply](ExtensionWindow* window) {
      if (alive.expired()) return reply(nullptr, std::nullopt);
      // The window must already be reported to the registry when the callback runs; without an id
      // there it cannot be described, and the call is answered as failed.
      if (!window || !registry_.idOf(*window)) return reply(nullptr, "The window could not be opened.");
      reply(describe(*context, *window, true), std::nullopt);
    });
  }
  if (m == "update") {
    if (args.empty() || !args[0].is_number_integer()) return reply(nullptr, "windows.update needs a window id.");
    auto* window = named(args[0].get<int>());
    if (!window) return reply(nullptr, noWindow(args[0].get<int>()));
    // The id is kept for the answer instead of the pointer, because the window may close before
    // focus() reports back. The callback looks the id up again and replies with an error if it is
    // gone.
    const int id = *registry_.idOf(*window);
    const json info = args.size() > 1 && args[1].is_object() ? args[1] : json::object();
    auto alive = std::weak_ptr<bool>(alive_);
    auto answer = [this, alive, context, reply, id] {
      if (alive.expired()) return reply(nullptr, std::nullopt);
      auto* now = registry_.window(id);
      if (!now) return reply(nullptr, "The window was closed.");
      reply(describe(*context, *now, false), std::nullopt);
    };
    // Size, position and state stay the window manager's; focusing is what a browser window can be asked.
    if ((info.contains("focused") && info["focused"] == true) || (info.contains("drawAttention") && info["drawAttention"] == true))
      return window->focus(answer);
    // With neither focused nor drawAttention set to true there is nothing to wait for, so the
    // window's present state is returned at once.
    return answer();
  }
  if (m == "remove") {
    if (args.empty() || !args[0].is_number_integer()) return reply(nullptr, "windows.remove needs a window id.");
    auto* window = named(args[0].get<int>());
    if (!window) return reply(nullptr, noWindow(args[0].get<int>()));
    // The callback captures only reply and nothing of this object, so it needs no alive_ check.
    return window->close([reply] { reply(nullptr, std::nullopt); });
  }
  reply(nullptr, "windows." + m + " is not supported.");
}

}  // namespace tolva
