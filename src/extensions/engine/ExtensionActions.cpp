/*
 * Connects the three button namespaces to the stored button states. A state is made when an
 * extension that declares a button loads, and dropped when it unloads; in between, each change to
 * it is passed to the delegate. API calls come in through call(), which checks the caller and the
 * namespace, and then run() validates the arguments and reads or writes the state. Presses come in
 * through press(), which reads the same state to choose between the popup and the onClicked event.
 * Errors travel as strings, and an empty one means success.
 */
#include "extensions/engine/ExtensionActions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/ExtensionTabIds.h"

namespace tolva {
namespace {

// The result serves both as the namespace a call must use and as the prefix of the onClicked
// event, so it has to match the API's spelling exactly.
const char* spaceOf(ExtensionAction::Kind kind) {
  switch (kind) {
    case ExtensionAction::Kind::action: return "action";
    case ExtensionAction::Kind::browserAction: return "browserAction";
    case ExtensionAction::Kind::pageAction: return "pageAction";
  }
  return "action";
}

// Takes four integers from 0 to 255, or "#" followed by 3, 4, 6 or 8 hex digits. Short forms
// double each digit and a missing alpha becomes opaque: "#f00" widens to "ff0000", gains "ff" and
// gives {255, 0, 0, 255}, while "#0f08" gives {0, 255, 0, 136}.
std::optional<ExtensionActionState::Colour> parseColour(const nlohmann::json& value) {
  if (value.is_array()) {
    if (value.size() != 4) return std::nullopt;
    ExtensionActionState::Colour out{};
    for (size_t i = 0; i < 4; ++i) {
      if (!value[i].is_number_integer()) return std::nullopt;
      const int part = value[i].get<int>();
      if (part < 0 || part > 255) return std::nullopt;
      out[i] = part;
    }
    return out;
  }
  if (!value.is_string()) return std::nullopt;
  const auto text = value.get<std::string>();
  if (text.empty() || text[0] != '#') return std::nullopt;
  std::string hex = text.substr(1);
  // Every digit is checked before std::stoi sees it, because std::stoi throws on text that doesn't
  // start with a number.
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  if (hex.size() == 3 || hex.size() == 4) {
    std::string wide;
    for (char c : hex) wide += std::string(2, c);
    hex = wide;
  }
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  if (hex.size() == 6) hex += "ff";
  ExtensionActionState::Colour out{};
  for (size_t i = 0; i < 4; ++i) out[i] = std::stoi(hex.substr(i * 2, 2), nullptr, 16);
  return out;
}

// {width, height, data: [r, g, b, a, ...]} as the page side sends an ImageData.
std::optional<ExtensionActionState::Picture> parsePicture(const nlohmann::json& value) {
  if (!value.is_object() || !value.contains("width") || !value.contains("height") || !value.contains("data")) return std::nullopt;
  if (!value["width"].is_number_integer() || !value["height"].is_number_integer() || !value["data"].is_array())
    return std::nullopt;
  ExtensionActionState::Picture picture;
  picture.width = value["width"].get<int>();
  picture.height = value["height"].get<int>();
  // The range check comes before the multiplication below, so a negative side is never converted
  // to size_t and the pixel data is limited to 512 * 512 * 4 = 1048576 entries.
  if (picture.width <= 0 || picture.height <= 0 || picture.width > 512 || picture.height > 512) return std::nullopt;
  // Four entries per pixel: a 16 by 16 picture must bring exactly 1024.
  if (value["data"].size() != static_cast<size_t>(picture.width) * picture.height * 4) return std::nullopt;
  picture.rgba.reserve(value["data"].size());
  for (const auto& byte : value["data"]) {
    if (!byte.is_number_integer()) return std::nullopt;
    // Out-of-range components are pulled to the nearest end, 300 to 255 and -5 to 0, rather than
    // failing the picture.
    picture.rgba.push_back(static_cast<uint8_t>(std::clamp(byte.get<int>(), 0, 255)));
  }
  return picture;
}

// A path inside the extension, without the leading slash; none when it would leave it. The extension's own
// full address (what runtime.getURL gives) is taken as the path in it, as Chromium takes it.
std::optional<std::string> insidePath(std::string path, const std::string& extensionId) {
  const auto base = "chrome-extension://" + extensionId + "/";
  // The extension's own address must be cut off before the "://" test below, which would otherwise
  // refuse it; another extension's address keeps its scheme and is refused there.
  if (!extensionId.empty() && path.rfind(base, 0) == 0) path.erase(0, base.size());
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // The test for ".." looks at the whole text and not at path segments, so a file named
  // "a..b.html" is refused too.
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos || path.find("://") != std::string::npos)
    return std::nullopt;
  return path;
}

}  // namespace

ExtensionActions::ExtensionActions(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionActiveTabs& activeTabs)
    : contexts_(contexts), events_(events), activeTabs_(activeTabs) {
  // Shared by the loaded signal and the loop at the end of the constructor. An extension without a
  // button gets no state, which is how state() comes to return nullptr for it.
  auto add = [this](ExtensionContext& context) {
    const auto& action = context.extension().action();
    if (!action) return;
    auto state = std::make_unique<ExtensionActionState>(*action);
    // Captures the id and looks the context up at each change, so the slot holds no reference to a
    // context that may have been unloaded.
    state->changed().connect([this, id = context.id()](std::optional<int>) {
      if (auto owner = contexts_.context(id)) contexts_.delegate().didUpdateAction(*owner);
    });
    states_[context.id()] = std::move(state);
  };
  loaded_ = contexts_.loaded().connect(add);
  unloaded_ = contexts_.unloaded().connect([this](const std::string& id) {
    states_.erase(id);
    activeTabs_.forgetExtension(id);
  });
  // Extensions loaded before this object existed won't be announced by the signal, so they are
  // added here.
  for (const auto& context : contexts_.contexts()) add(*context);
}

// The connected slots capture this, so they must be cut before the object goes.
ExtensionActions::~ExtensionActions() {
  loaded_.disconnect();
  unloaded_.disconnect();
}

// Claims all three namespaces whatever the extension declares; call() then compares the namespace
// with the declared kind and answers a mismatch with an error.
bool ExtensionActions::answers(const std::string& space) const {
  return space == "action" || space == "browserAction" || space == "pageAction";
}

// The pointer belongs to states_ and is good only until the extension unloads or is loaded again,
// so look it up each time rather than keep it.
ExtensionActionState* ExtensionActions::state(const std::string& extensionId) {
  auto it = states_.find(extensionId);
  return it == states_.end() ? nullptr : it->second.get();
}

void ExtensionActions::forgetTab(int tabId) {
  for (auto& [id, state] : states_) state->forgetTab(tabId);
  activeTabs_.forgetTab(tabId);
}

// Also returns false when the extension has no button or no context. A true result means the press
// was handled, by popup or by event.
bool ExtensionActions::press(const std::string& extensionId, const nlohmann::json& tab) {
  auto* button = state(extensionId);
  auto context = contexts_.context(extensionId);
  if (!button || !context) return false;
  std::optional<int> tabId;
  // Without an integer id the press goes by the button's defaults, and no activeTab grant is made.
  if (tab.is_object() && tab.contains("id") && tab["id"].is_number_integer()) tabId = tab["id"].get<int>();
  if (!button->enabled(tabId)) return false;
  // The grant comes before the popup opens or the event is sent, so the extension's code already
  // has it when it reacts to the press.
  if (tabId && tab.contains("url") && tab["url"].is_string() && context->has("activeTab"))
    activeTabs_.grant(extensionId, *tabId, tab["url"].get<std::string>());
  const auto popup = button->popup(tabId);
  if (!popup.empty()) {
    contexts_.delegate().presentPopup(*context, context->url(popup), [] {});
    return true;
  }
  // The event carries the tab description unchanged as its single argument, under a name such as
  // "action.onClicked".
  events_.dispatch(extensionId, std::string(spaceOf(button->kind())) + ".onClicked", nlohmann::json::array({tab}));
  return true;
}

// Each refusal replies and returns before any state is touched. The order matters: the context
// must be found before its id is used to look up the button.
void ExtensionActions::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  if (call.sender.contentScript()) return reply(nullptr, call.space + " is not available to content scripts.");
  auto* button = state(context->id());
  if (!button || call.space != spaceOf(button->kind()))
    return reply(nullptr, "The extension has no " + call.space + " in its manifest.");
  // Handled here and not in run(), because the reply has to wait until the delegate calls back,
  // while run() finishes with its answer in hand.
  if (call.method == "openPopup") {
    const auto popup = button->popup(std::nullopt);
    if (popup.empty()) return reply(nullptr, std::string("Extension does not have a popup on the active tab."));
    contexts_.delegate().presentPopup(*context, context->url(popup), [reply] { reply(nullptr, std::nullopt); });
    return;
  }
  // Stays null for methods that only write, so a successful setter replies with null and no error.
  nlohmann::json result;
  const auto error = run(call, context->extension().folder(), *button, result);
  if (!error.empty()) return reply(nullptr, error);
  reply(std::move(result), std::nullopt);
}

std::string ExtensionActions::run(const ExtensionCall& call, const std::filesystem::path& folder, ExtensionActionState& state,
                                  nlohmann::json& result) {
  // Arguments that aren't an array count as none, and a missing first argument becomes null, which
  // the checks below read as "not given".
  const auto& args = call.args.is_array() ? call.args : nlohmann::json::array();
  const auto& method = call.method;
  const nlohmann::json first = args.empty() ? nlohmann::json() : args[0];
  const std::string signature = "Error in invocation of " + call.space + "." + method + ": No matching signature.";

  // The tab a call is about: {tabId} in details, or a bare number for enable/disable/show/hide/isEnabled.
  std::optional<int> tab;
  // Returns an error text, or an empty string when the value is acceptable. Null leaves tab unset,
  // which makes the call about the defaults. Without tabs_, any id from 0 up is taken.
  auto readTab = [&](const nlohmann::json& value) -> std::string {
    if (value.is_null()) return {};
    if (!value.is_number_integer()) return signature;
    tab = value.get<int>();
    if (*tab < 0 || (tabs_ && !tabs_->tab(*tab))) return "No tab with id: " + std::to_string(*tab) + ".";
    return {};
  };

  if (method == "enable" || method == "disable" || method == "show" || method == "hide" || method == "isEnabled") {
    if (auto error = readTab(first); !error.empty()) return error;
    // Showing and hiding always concern one tab, whereas enable and disable may leave it out and
    // change the default.
    if ((method == "show" || method == "hide") && !tab) return signature;
    if (method == "isEnabled") {
      result = state.enabled(tab);
      return {};
    }
    // disable(5) stores false for tab 5 only; disable() changes the default, and tabs with a value
    // of their own keep it.
    state.setEnabled(tab, method == "enable" || method == "show");
    return {};
  }
  if (method == "getUserSettings") {
    result = {{"isOnToolbar", true}};
    return {};
  }

  if (!first.is_null() && !first.is_object()) return signature;
  // From here on the first argument is a details object. Leaving it out is the same as passing an
  // empty one, so getTitle() reads the default title.
  const nlohmann::json details = first.is_object() ? first : nlohmann::json::object();
  if (auto error = readTab(details.value("tabId", nlohmann::json())); !error.empty()) return error;

  // Returns false when the key is absent or holds something other than a string or null. Null
  // returns true with out left empty, which the setters take as a request to clear the value.
  auto text = [&](const char* key, std::optional<std::string>& out) -> bool {
    if (!details.contains(key)) return false;
    if (details[key].is_null()) return true;
    if (!details[key].is_string()) return false;
    out = details[key].get<std::string>();
    return true;
  };
  if (method == "setTitle" || method == "setBadgeText" || method == "setPopup") {
    const char* key = method == "setTitle" ? "title" : method == "setBadgeText" ? "text" : "popup";
    std::optional<std::string> value;
    if (!text(key, value) && method != "setBadgeText") return signature;
    // The check above lets setBadgeText through so that its text may be absent; this one still
    // stops a text of the wrong type, such as a number.
    if (details.contains(key) && !details[key].is_null() && !details[key].is_string()) return signature;
    if (method == "setTitle") state.setTitle(tab, value);
    if (method == "setBadgeText") state.setBadgeText(tab, value);
    if (method == "setPopup") {
      // An empty popup skips the path check and is stored as it is. Set for a tab, it hides the
      // default popup there, so a press fires onClicked instead.
      if (value && !value->empty()) {
        auto inside = insidePath(*value, call.sender.extensionId);
        if (!inside) return "The popup must be a page of the extension.";
        value = *inside;
      }
      state.setPopup(tab, value);
    }
    return {};
  }
  if (method == "getTitle") {
    result = state.title(tab);
    return {};
  }
  if (method == "getBadgeText") {
    result = state.badgeText(tab);
    return {};
  }
  if (method == "getPopup") {
    const auto popup = state.popup(tab);
    // The state keeps the path without its leading slash, and the full address is rebuilt here:
    // "/popup.html" is stored as "popup.html" and returned under the extension's own address. No
    // popup gives an empty string, not a bare address.
    result = popup.empty() ? std::string() : "chrome-extension://" + call.sender.extensionId + "/" + popup;
    return {};
  }
  if (method == "setBadgeBackgroundColor" || method == "setBadgeTextColor") {
    if (!details.contains("color")) return signature;
    std::optional<ExtensionActionState::Colour> colour;
    // A null colour is passed on as no colour: it clears the tab's own one, and without a tab the
    // state ignores it.
    if (!details["color"].is_null()) {
      colour = parseColour(details["color"]);
      if (!colour) return "The color specification could not be parsed.";
    }
    if (method == "setBadgeBackgroundColor")
      state.setBadgeBackground(tab, colour);
    else
      state.setBadgeTextColour(tab, colour);
    return {};
  }
  if (method == "getBadgeBackgroundColor" || method == "getBadgeTextColor") {
    const auto colour = method == "getBadgeBackgroundColor" ? state.badgeBackground(tab) : state.badgeTextColour(tab);
    result = nlohmann::json::array({colour[0], colour[1], colour[2], colour[3]});
    return {};
  }
  if (method == "setIcon") {
    ExtensionActionState::Icon icon;
    auto addPath = [&](int size, const nlohmann::json& value) -> bool {
      if (!value.is_string()) return false;
      // An image's address may carry a query or a fragment; the file is the path before them.
      std::string path = value.get<std::string>();
      // When neither mark occurs, find_first_of gives npos and substr keeps the whole path;
      // "icons/a.png?v=2" becomes "icons/a.png".
      path = path.substr(0, path.find_first_of("?#"));
      auto inside = insidePath(path, call.sender.extensionId);
      // A path that is empty after trimming, such as "/", names no file and is refused along with
      // those that leave the folder.
      if (!inside || inside->empty()) return false;
      icon.paths[size] = *inside;
      return true;
    };
    // As in Chrome, a file that is not there fails the call and the button keeps the icon it had.
    auto missing = [&]() {
      // Tries to open every collected path inside the extension's folder; one failure is enough to
      // reject the whole set.
      for (const auto& [size, path] : icon.paths) {
        ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
        if (!ExtensionFiles::openInside(folder, path, refusal).isOpen()) return true;
      }
      return false;
    };
    if (details.contains("path") && !details["path"].is_null()) {
      const auto& path = details["path"];
      if (path.is_string()) {
        // A single path states no size, so it is filed under 16.
        if (!addPath(16, path)) return "Could not load the icon: the path must stay inside the extension.";
      } else if (path.is_object()) {
        for (const auto& [size, value] : path.items()) {
          // std::atoi gives 0 for a key that doesn't begin with a number, so the test below
          // refuses such keys together with zero and negative sizes.
          int pixels = std::atoi(size.c_str());
          if (pixels <= 0 || !addPath(pixels, value)) return "Could not load the icon: the path must stay inside the extension.";
        }
      } else {
        return signature;
      }
      if (missing()) return "Failed to fetch";
    } else if (details.contains("imageData") && !details["imageData"].is_null()) {
      const auto& data = details["imageData"];
      // A "width" key marks a single ImageData; an object without one is read as a dictionary from
      // size to ImageData.
      if (data.is_object() && data.contains("width")) {
        auto picture = parsePicture(data);
        if (!picture) return "The imageData property must contain an ImageData object or dictionary of ImageData objects.";
        icon.pictures[picture->width] = std::move(*picture);
      } else if (data.is_object()) {
        for (const auto& [size, value] : data.items()) {
          auto picture = parsePicture(value);
          if (!picture) return "The imageData property must contain an ImageData object or dictionary of ImageData objects.";
          icon.pictures[std::atoi(size.c_str())] = std::move(*picture);
        }
      } else {
        return "The imageData property must contain an ImageData object or dictionary of ImageData objects.";
      }
    } else {
      return "Either the path or imageData property must be specified.";
    }
    // Reached only once every path or picture has passed, so a failed call leaves the state
    // untouched. The new icon replaces the earlier one whole, and sizes from the two are not
    // merged.
    state.setIcon(tab, std::move(icon));
    return {};
  }
  // A method that matched nothing above gets the same error as one called with wrong arguments.
  return signature;
}

}  // namespace tolva
