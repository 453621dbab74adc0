#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

class ExtensionActiveTabs;
class ExtensionContext;
class ExtensionContexts;
class ExtensionTabIds;
class RegisteredContentScripts;

// What an extension asked to put into a tab: a script (files or one function with its arguments), or
// style sheets to add or take away, in which frames and which world.
struct ScriptInjection {
  enum class Kind { script, css, removeCss };
  Kind kind = Kind::script;
  std::optional<int> tabId;               // none: the active tab (tabs.executeScript without a tab)
  std::vector<std::string> frameIds;      // "0" is the main frame; empty: the main frame alone
  bool allFrames = false;
  std::vector<std::string> files;         // paths inside the extension
  std::optional<std::string> func;        // a function's text
  nlohmann::json args = nlohmann::json::array();
  std::optional<std::string> code;        // script or style text given as is
  bool mainWorld = false;
  bool legacy = false;                    // tabs.executeScript / insertCSS: results are plain values

  // Reads scripting.executeScript / insertCSS / removeCSS details, or tabs.executeScript / insertCSS
  // arguments (legacy: [tabId?, details]). An error text when they are wrong.
  static std::optional<std::string> read(const std::string& method, const nlohmann::json& args, bool legacy,
                                         ScriptInjection& out);
};

// A frame of a page as the web process reports it.
struct PageFrame {
  std::string frameId;  // the web process's id; the main frame is reported first
  std::string url;
  bool main = false;
};

// chrome.scripting, and tabs.executeScript / insertCSS of Manifest V2 extensions (reached as
// scripting.legacyExecuteScript / legacyInsertCSS / legacyRemoveCSS). Scripts run only in frames the
// extension may access (its host permissions or an activeTab grant), checked against each frame's
// address; the web process runs them only if that address is still the frame's.
class ExtensionScripting : public ExtensionApi {
 public:
  ExtensionScripting(ExtensionContexts& contexts, ExtensionActiveTabs& activeTabs);
  ~ExtensionScripting() override;

  bool answers(const std::string& space) const override { return space == "scripting"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;
  void setTabIds(ExtensionTabIds* tabs) { tabs_ = tabs; }
  // Who keeps the scripts extensions register; nullptr refuses registering.
  void setRegistered(RegisteredContentScripts* registered) { registered_ = registered; }

  // The frames to run in, or an error: explicitly named frames and the main frame must be accessible;
  // with allFrames, frames that are not are left out.
  static std::optional<std::string> chooseFrames(const ScriptInjection& injection, int tabId,
                                                 const std::vector<PageFrame>& frames,
                                                 const std::function<bool(const std::string& url)>& mayAccess,
                                                 std::vector<PageFrame>& chosen);
  // The frame id an extension sees: 0 for the main frame, a number otherwise.
  static nlohmann::json publicFrameId(const PageFrame& frame);

 private:
  void inject(std::shared_ptr<ExtensionContext> context, ScriptInjection injection, ExtensionReply reply);
  void run(std::shared_ptr<ExtensionContext> context, const ScriptInjection& injection, const nlohmann::json& sources,
           int tabId, WebKitWebView* view, const std::vector<PageFrame>& frames, ExtensionReply reply);

  ExtensionContexts& contexts_;
  ExtensionActiveTabs& activeTabs_;
  ExtensionTabIds* tabs_ = nullptr;
  RegisteredContentScripts* registered_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
