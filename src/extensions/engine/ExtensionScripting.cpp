/*
 * Puts an extension's script or style sheet into frames of a tab. A call passes the permission
 * checks in call(), is parsed into a ScriptInjection by read(), and has its tab found and its
 * files loaded by inject(). Two round trips to the web process follow: the first lists the page's
 * frames, the second carries the code to those chooseFrames() picks. Both are asynchronous, so the
 * view stays referenced across each, and the first checks that this object and the extension still
 * exist before going on to run(). Methods for registered scripts are passed to
 * RegisteredContentScripts.
 */
#include "extensions/engine/ExtensionScripting.h"

#include <webkit/webkit.h>

#include <algorithm>

#include "core/JsonText.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionActiveTabs.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/ExtensionTab.h"
#include "extensions/engine/ExtensionTabIds.h"
#include "extensions/engine/OpenedFile.h"
#include "extensions/engine/RegisteredContentScripts.h"
#include "pages/PageView.h"

namespace tolva {
namespace {

// Names shared with the web process's ExtensionScripts.
constexpr const char* framesMessage = "tolva.ext.frames";
constexpr const char* runMessage = "tolva.ext.run";

// Twenty characters are enough for the largest unsigned 64-bit number, 18446744073709551615; a
// longer run of digits is turned down.
bool digits(const std::string& text) {
  return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Brings a frame id to the text form that chooseFrames() compares: 7 and "7" both become "7". Both
// must be accepted because publicFrameId() hands out large ids as strings. Negative numbers,
// fractions and other types give an empty string, which read() answers with the signature error.
std::string frameText(const nlohmann::json& value) {
  // The JSON library may hold a whole number as signed or unsigned, so a signed one is let in once
  // it is known not to be negative.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0))
    return std::to_string(value.get<uint64_t>());
  if (value.is_string() && digits(value.get<std::string>())) return value.get<std::string>();
  return {};
}

}  // namespace

// Stops at the first thing wrong and returns the error text for the extension. `out` may be half
// filled by then, so call() drops it. The two argument shapes are handled apart: the legacy branch
// returns before the other begins.
std::optional<std::string> ScriptInjection::read(const std::string& method, const nlohmann::json& args, bool legacy,
                                                 ScriptInjection& out) {
  // Nothing of an earlier use may survive, because fields the arguments leave out must hold their
  // defaults: main frame, isolated world, no function arguments.
  out = ScriptInjection{};
  out.legacy = legacy;
  out.kind = method.find("removeCSS") != std::string::npos ? Kind::removeCss
             : method.find("CSS") != std::string::npos   ? Kind::css
                                                         : Kind::script;
  const bool css = out.kind != Kind::script;
  const std::string name = (legacy ? "tabs." : "scripting.") + std::string(css ? (out.kind == Kind::css ? "insertCSS" : "removeCSS") : "executeScript");
  const std::string signature = "Error in invocation of " + name + ": No matching signature.";
  if (!args.is_array()) return signature;
  // Adds a list of paths to out.files. Leading slashes go first, so "/js/a.js" and "js/a.js" name
  // the same file, and the check is made on the stripped text, while the error quotes the path as
  // the extension wrote it. An empty list is an error, as it leaves nothing to inject.
  auto paths = [&](const nlohmann::json& list) -> std::optional<std::string> {
    if (!list.is_array() || list.empty()) return "Invalid value for 'files'.";
    for (const auto& file : list) {
      if (!file.is_string()) return "Invalid value for 'files'.";
      std::string path = file.get<std::string>();
      while (!path.empty() && path.front() == '/') path.erase(0, 1);
      if (!ExtensionFiles::safeRelative(path)) return "Could not load file: '" + file.get<std::string>() + "'.";
      out.files.push_back(path);
    }
    return std::nullopt;
  };

  if (legacy) {
    // [tabId?, details]
    nlohmann::json details;
    // A single argument must be the details object. With two, the first may be null, which leaves
    // tabId empty and so means the active tab, just as leaving it out does.
    if (args.size() == 1 && args[0].is_object()) {
      details = args[0];
    } else if (args.size() == 2 && (args[0].is_number_integer() || args[0].is_null()) && args[1].is_object()) {
      if (args[0].is_number_integer()) out.tabId = args[0].get<int>();
      details = args[1];
    } else {
      return signature;
    }
    const bool code = details.contains("code"), file = details.contains("file");
    // The flags are equal when both are given and also when neither is. Past this line exactly one
    // is present, so the else branch can read "file" without asking; it wraps the single path in
    // an array to share the checks of paths().
    if (code == file) return "Code and file should not be specified at the same time in the second argument.";
    if (code) {
      if (!details["code"].is_string()) return signature;
      out.code = details["code"].get<std::string>();
    } else if (auto error = paths(nlohmann::json::array({details["file"]}))) {
      return error;
    }
    if (details.contains("allFrames")) {
      if (!details["allFrames"].is_boolean()) return signature;
      out.allFrames = details["allFrames"].get<bool>();
    }
    // Read after allFrames because the conflict test needs its value; "allFrames": false beside a
    // frameId is accepted.
    if (details.contains("frameId")) {
      const auto frame = frameText(details["frameId"]);
      if (frame.empty()) return signature;
      if (out.allFrames) return "Cannot specify both 'allFrames' and 'frameId'.";
      out.frameIds.push_back(frame);
    }
    return std::nullopt;
  }

  if (args.empty() || !args[0].is_object()) return signature;
  // A const JSON object may be indexed only with a key that exists, so each lookup below follows a
  // contains() test or a check that implies one.
  const auto& details = args[0];
  if (!details.contains("target") || !details["target"].is_object()) return signature;
  const auto& target = details["target"];
  if (!target.contains("tabId") || !target["tabId"].is_number_integer()) return signature;
  out.tabId = target["tabId"].get<int>();
  if (target.contains("allFrames")) {
    if (!target["allFrames"].is_boolean()) return signature;
    out.allFrames = target["allFrames"].get<bool>();
  }
  if (target.contains("frameIds")) {
    if (!target["frameIds"].is_array()) return signature;
    if (out.allFrames) return "Cannot specify both 'allFrames' and 'frameIds'.";
    // An empty list adds no id, and chooseFrames() then falls back to the main frame.
    for (const auto& id : target["frameIds"]) {
      const auto frame = frameText(id);
      if (frame.empty()) return signature;
      out.frameIds.push_back(frame);
    }
  }
  // Refused outright: if the field were ignored, the code would run in the main frame instead of
  // the documents named.
  if (target.contains("documentIds")) return "Targeting documents by id is not supported.";
  const bool files = details.contains("files");
  if (css) {
    const bool text = details.contains("css");
    if (text == files) return "Exactly one of 'css' and 'files' must be specified.";
    if (text) {
      if (!details["css"].is_string()) return signature;
      out.code = details["css"].get<std::string>();
    } else if (auto error = paths(details["files"])) {
      return error;
    }
    return std::nullopt;
  }
  const bool func = details.contains("func") || details.contains("function");
  // Giving both and giving neither fail alike, so from here on "not func" means that "files" is
  // present.
  if (func == files) return "Exactly one of 'func' and 'files' must be specified.";
  if (func) {
    // "func" wins when both spellings are there. The function travels as its source text, hence
    // the demand for a non-empty string.
    const auto& value = details.contains("func") ? details["func"] : details["function"];
    if (!value.is_string() || value.get<std::string>().empty()) return signature;
    out.func = value.get<std::string>();
  } else if (auto error = paths(details["files"])) {
    return error;
  }
  if (details.contains("args")) {
    // Files take no parameters, so arguments beside them are reported rather than silently
    // dropped.
    if (!func) return "'args' may only be used with 'func'.";
    if (!details["args"].is_array()) return signature;
    out.args = details["args"];
  }
  if (details.contains("world")) {
    // Comparing the JSON value itself also turns down numbers and null without a separate type
    // test.
    if (details["world"] == "MAIN") out.mainWorld = true;
    else if (details["world"] != "ISOLATED") return "Invalid value for 'world'.";
  }
  return std::nullopt;
}

ExtensionScripting::ExtensionScripting(ExtensionContexts& contexts, ExtensionActiveTabs& activeTabs)
    : contexts_(contexts), activeTabs_(activeTabs) {}

// Destroying alive_ with the object expires the weak pointers held by frame requests still under
// way, which is how their callbacks learn not to use `this`.
ExtensionScripting::~ExtensionScripting() = default;

// The main frame is 0 whatever its real id. JavaScript numbers hold whole numbers exactly up to
// 2^53 = 9007199254740992, so 9007199254740993 would be rounded and name another id. Larger ids
// therefore go out as text, which frameText() takes back.
nlohmann::json ExtensionScripting::publicFrameId(const PageFrame& frame) {
  if (frame.main) return 0;
  const uint64_t id = std::strtoull(frame.frameId.c_str(), nullptr, 10);
  if (id <= (uint64_t(1) << 53)) return id;
  return frame.frameId;
}

// Returns one error for the whole call or none. An error found midway can leave earlier frames in
// `chosen`, so a caller must not use the list then; run() returns at once.
std::optional<std::string> ExtensionScripting::chooseFrames(const ScriptInjection& injection, int tabId,
                                                            const std::vector<PageFrame>& frames,
                                                            const std::function<bool(const std::string&)>& mayAccess,
                                                            std::vector<PageFrame>& chosen) {
  chosen.clear();
  auto refused = [](const PageFrame& frame) {
    return "Cannot access contents of url \"" + frame.url +
           "\". Extension manifest must request permission to access this host.";
  };
  // The list is empty when the page gave no usable answer to the frames message, so that case ends
  // here too, as a missing tab.
  const auto main = std::find_if(frames.begin(), frames.end(), [](const PageFrame& f) { return f.main; });
  if (main == frames.end()) return "No tab with id: " + std::to_string(tabId) + ".";
  // The main frame decides whether the call goes ahead at all, and the others are filtered without
  // an error: if the main frame and A are accessible and B is not, the main frame and A are
  // chosen.
  if (injection.allFrames) {
    if (!mayAccess(main->url)) return refused(*main);
    for (const auto& frame : frames)
      if (mayAccess(frame.url)) chosen.push_back(frame);
    return std::nullopt;
  }
  std::vector<std::string> wanted = injection.frameIds;
  if (wanted.empty()) wanted.push_back("0");
  for (const auto& id : wanted) {
    // Other ids are sought among subframes alone, so the main frame can be named as "0" but not by
    // its real id.
    auto found = id == "0" ? main : std::find_if(frames.begin(), frames.end(), [&](const PageFrame& f) {
      return !f.main && f.frameId == id;
    });
    if (found == frames.end()) return "No frame with id " + id + " in tab with id " + std::to_string(tabId) + ".";
    if (!mayAccess(found->url)) return refused(*found);
    // A frame named twice runs the code once: ids 0, 7, 7 give the main frame and frame 7, in the
    // order first named.
    if (std::none_of(chosen.begin(), chosen.end(), [&](const PageFrame& f) { return f.frameId == found->frameId; }))
      chosen.push_back(*found);
  }
  return std::nullopt;
}

// Each refusal replies at once and ends the call. Legacy methods are known by the prefix of their
// name; they need a manifest version below 3 but not the "scripting" permission, which the other
// methods need in every version.
void ExtensionScripting::call(const ExtensionCall& call, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  if (call.sender.contentScript()) return reply(nullptr, std::string("scripting is not available to content scripts."));
  const bool legacy = call.method.rfind("legacy", 0) == 0;
  const int version = context->extension().manifestVersion();
  if (legacy && version >= 3) return reply(nullptr, std::string("tabs.executeScript is not available in Manifest V3."));
  if (!legacy && !context->has("scripting"))
    return reply(nullptr, std::string("The \"scripting\" permission is required."));
  // A registry that claims the method answers it here and nothing is injected. With no registry
  // set, the call goes on to the list of injection methods.
  if (!legacy && registered_ && RegisteredContentScripts::answers(call.method)) {
    nlohmann::json result;
    if (auto error = registered_->call(*context, call.method, call.args, result)) return reply(nullptr, *error);
    return reply(std::move(result), std::nullopt);
  }
  // The exact names are needed because read() just searches the method for parts of a name and
  // would take an unknown one for a script injection.
  static const std::vector<std::string> injections = {"executeScript", "insertCSS", "removeCSS", "legacyExecuteScript",
                                                      "legacyInsertCSS", "legacyRemoveCSS"};
  if (std::find(injections.begin(), injections.end(), call.method) == injections.end())
    return reply(nullptr, "Error in invocation of scripting." + call.method + ": No matching signature.");
  ScriptInjection injection;
  if (auto error = ScriptInjection::read(call.method, call.args, legacy, injection)) return reply(nullptr, *error);
  inject(std::move(context), std::move(injection), std::move(reply));
}

void ExtensionScripting::inject(std::shared_ptr<ExtensionContext> context, ScriptInjection injection, ExtensionReply reply) {
  ExtensionTab* tab = nullptr;
  if (tabs_) tab = injection.tabId ? tabs_->tab(*injection.tabId) : tabs_->activeTab();
  std::optional<int> tabId = injection.tabId;
  // The active tab was found without an id, but the activeTab check and the error texts need one.
  if (tab && !tabId) tabId = tabs_->idOf(*tab);
  WebKitWebView* view = tab ? tab->webView() : nullptr;
  if (!tab || !tabId) return reply(nullptr, "No tab with id: " + (tabId ? std::to_string(*tabId) : std::string("current")) + ".");
  if (!view) return reply(nullptr, std::string("The tab has no page to run in."));
  // The files are read now: a file that is missing fails the call before anything runs.
  nlohmann::json sources = nlohmann::json::array();
  // Paths passed read() as text; openInside() now resolves them against the extension's folder.
  // One that cannot be opened ends the call, whatever the reason put in `refusal`.
  for (const auto& path : injection.files) {
    ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
    OpenedFile file = ExtensionFiles::openInside(context->extension().folder(), path, refusal);
    if (!file.isOpen()) return reply(nullptr, "Could not load file: '" + path + "'.");
    sources.push_back({{"code", file.readAll()}, {"url", context->url(path)}});
  }
  // Inline code has no file address, so the extension's base address stands in. A function adds
  // nothing here: run() puts it into the request by itself, and `sources` stays empty.
  if (injection.code) sources.push_back({{"code", *injection.code}, {"url", context->baseUrl()}});
  // The callback uses the raw pointer after this method has returned, so the view must be held
  // until then. The matching unref comes last in the callback, after run() has taken a reference
  // of its own.
  g_object_ref(view);
  PageView::sendToPage(view, framesMessage, "{}",
             [this, alive = std::weak_ptr<bool>(alive_), context, injection = std::move(injection),
              sources = std::move(sources), tabId = *tabId, view, reply](std::optional<std::string> text) {
               std::vector<PageFrame> frames;
               if (text) {
                 // Entries that are not objects are skipped and absent fields take defaults;
                 // without a list `frames` stays empty, which chooseFrames() turns into an error.
                 auto list = JsonText::parse(*text);
                 if (list.is_array())
                   for (const auto& entry : list)
                     if (entry.is_object())
                       frames.push_back({entry.value("frameId", ""), entry.value("url", ""), entry.value("main", false)});
               }
               // The order matters: when this object is gone, contexts_ must not be touched, and
               // || stops at the first test. The second catches an extension unloaded while the
               // page was answering.
               if (alive.expired() || !contexts_.context(context->id()))
                 reply(nullptr, std::string("Extension context invalidated."));
               else
                 run(context, injection, sources, tabId, view, frames, reply);
               g_object_unref(view);
             });
}

// Goes on from inject() with the frame list just received: settles access for each frame, then
// sends one request that covers all the chosen ones.
void ExtensionScripting::run(std::shared_ptr<ExtensionContext> context, const ScriptInjection& injection,
                             const nlohmann::json& sources, int tabId, WebKitWebView* view,
                             const std::vector<PageFrame>& frames, ExtensionReply reply) {
  const std::string id = context->id();
  std::vector<PageFrame> chosen;
  auto mayAccess = [&](const std::string& url) {
    return context->hasAccessToURL(url) || activeTabs_.allows(id, tabId, url);
  };
  if (auto error = chooseFrames(injection, tabId, frames, mayAccess, chosen)) return reply(nullptr, *error);
  nlohmann::json targets = nlohmann::json::array();
  // The address that passed the access check travels with the id, so the web process can tell when
  // the frame has moved on to another page.
  for (const auto& frame : chosen) targets.push_back({{"frameId", frame.frameId}, {"url", frame.url}});
  const char* kind = injection.kind == ScriptInjection::Kind::script ? "js"
                     : injection.kind == ScriptInjection::Kind::css  ? "css"
                                                                     : "uncss";
  nlohmann::json request = {{"extensionId", id}, {"kind", kind}, {"world", injection.mainWorld ? "main" : "isolated"},
                            {"frames", targets}, {"sources", sources}, {"url", context->baseUrl()}};
  if (injection.func) {
    request["func"] = *injection.func;
    request["args"] = injection.args;
  }
  // Held for the second round trip, as in inject(). This callback needs no alive test because it
  // does not capture `this`: publicFrameId() is static and the rest is copied in.
  g_object_ref(view);
  PageView::sendToPage(view, runMessage, request.dump(),
             [chosen, legacy = injection.legacy, script = injection.kind == ScriptInjection::Kind::script, view,
              reply](std::optional<std::string> text) {
               g_object_unref(view);
               auto answers = JsonText::parse(text.value_or(""));
               // Anything but an array, a missing reply included, fails the whole call, since no
               // frame's result can be read from it.
               if (!answers.is_array()) return reply(nullptr, std::string("The page went away before the script ran."));
               nlohmann::json results = nlohmann::json::array();
               // Walks the chosen frames rather than the answers, so results keep that order and a
               // frame that did not answer still has its place, with null as its result.
               for (const auto& frame : chosen) {
                 auto answer = std::find_if(answers.begin(), answers.end(), [&](const nlohmann::json& a) {
                   return a.is_object() && a.value("frameId", "") == frame.frameId;
                 });
                 const bool ran = answer != answers.end();
                 nlohmann::json result = ran ? answer->value("result", nlohmann::json()) : nlohmann::json();
                 // Legacy results are bare values, such as [5, null]. The newer form wraps each
                 // one, as in {"frameId": 0, "result": 5}, and adds "error" when the frame
                 // reported a text.
                 if (legacy) {
                   results.push_back(result);
                   continue;
                 }
                 nlohmann::json entry = {{"frameId", publicFrameId(frame)}};
                 if (script) entry["result"] = result;
                 if (ran && answer->contains("error") && (*answer)["error"].is_string()) entry["error"] = (*answer)["error"];
                 results.push_back(std::move(entry));
               }
               // insertCSS and removeCSS answer nothing.
               if (!script) return reply(nullptr, std::nullopt);
               reply(std::move(results), std::nullopt);
             });
}

}  // namespace tolva
