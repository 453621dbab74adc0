#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolva {

// Who made an API call, as the web process saw it: the view and frame it came from, never what the
// message itself claims.
struct ExtensionSender {
  std::string extensionId;
  uint64_t pageId = 0;          // the web process's page id of the sending view
  std::string frameId;          // 64-bit frame id as text; "0" stands for the main frame in replies
  std::string url;              // the frame's address when it called
  bool mainFrame = false;
  std::string world;            // "" for a page's own world (extension pages), "ext-<id>" for content scripts
  std::optional<int> tabId;     // the browser tab of the view, when it has one
  bool userGesture = false;     // the frame had transient user activation when it called (permissions.request)
  int64_t sentAt = 0;           // when its web process sent it, in µs of the system's monotonic clock; 0 unknown
  bool contentScript() const { return !world.empty(); }
};

// One call of the `chrome` API: namespace ("runtime", "storage.local", "alarms"), method and arguments
// (a JSON array, callbacks already taken off).
struct ExtensionCall {
  std::string space;
  std::string method;
  nlohmann::json args = nlohmann::json::array();
  ExtensionSender sender;
};

// The answer to a call: a result, or an error text that becomes `chrome.runtime.lastError` / the
// rejected promise's message. Called exactly once.
using ExtensionReply = std::function<void(nlohmann::json result, std::optional<std::string> error)>;

// A namespace of the API on the browser's side.
class ExtensionApi {
 public:
  virtual ~ExtensionApi() = default;
  // The namespaces it answers, e.g. {"storage.local", "storage.sync", "storage.session", "storage"}.
  virtual bool answers(const std::string& space) const = 0;
  virtual void call(const ExtensionCall& call, ExtensionReply reply) = 0;
};

// Events travel the other way: the engine delivers them to every page and content script of the extension
// that listens ("storage.onChanged", "alarms.onAlarm", "runtime.onInstalled").
class ExtensionEvents {
 public:
  virtual ~ExtensionEvents() = default;
  virtual void dispatch(const std::string& extensionId, const std::string& event, const nlohmann::json& args) = 0;
  // The same, to the extension's own pages only, never its content scripts (storage.session while it is
  // closed to them). An implementation that cannot tell them apart sends it where dispatch does.
  virtual void dispatchToPages(const std::string& extensionId, const std::string& event, const nlohmann::json& args) {
    dispatch(extensionId, event, args);
  }
};

}  // namespace tolva
