/*
 * Builds the ordered list of scripts for a tab's pages and puts it on a WebKit content manager.
 * The scripts come from files in the resources folder, from providers registered per slot, and
 * from a style script generated out of the hidden-elements text. install() asks list() for a fresh
 * set on each call and swaps it for the set it added before, so a changed switch or provider has
 * no effect until install() runs again.
 */
#include "pages/PageScripts.h"
#include "TolvaPaths.h"

#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "pages/PageSetup.h"

#include "core/ProgramFiles.h"

namespace tolva {

namespace {

// Made at first use, so a provider can be registered during static initialization whatever the
// order of the source files.
std::map<PageScripts::Slot, PageScripts::Provider>& providers() {
  static std::map<PageScripts::Slot, PageScripts::Provider> all;
  return all;
}

std::filesystem::path resourceFolder() {
  if (const char* dir = std::getenv("TOLVA_RESOURCES")) return dir;
  return ProgramFiles::resources();
}

}  // namespace

// The reference stays valid for the whole run: map entries do not move and none is erased. A
// failed read is cached as empty text too, so a file that turns up later is not seen.
const std::string& PageScripts::resource(const std::string& name) {
  static std::map<std::string, std::string> cache;
  auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  std::ifstream in(resourceFolder() / name, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return cache.emplace(name, text.str()).first->second;
}

// Unescaped, a backtick would end the literal, a backslash would start an escape and ${ would
// start a substitution. One pass is enough, since added backslashes are not looked at again: ${x}
// becomes \${x} between backticks.
std::string PageScripts::templateLiteral(const std::string& text) {
  std::string out = "`";
  for (char c : text) {
    if (c == '\\' || c == '`' || c == '$') out += '\\';
    out += c;
  }
  return out + "`";
}

// The style element is found again by its id, so a second run replaces the text instead of adding
// another element. At document start there may be no head yet, hence the fallback to the root
// element.
std::string PageScripts::hiddenStyle(const std::string& veils) {
  return "(() => {\n"
         "  let style = document.getElementById(\"brenno-veil\");\n"
         "  if (!style) {\n"
         "    style = document.createElement(\"style\");\n"
         "    style.id = \"brenno-veil\";\n"
         "    (document.head || document.documentElement).appendChild(style);\n"
         "  }\n"
         "  style.textContent = " +
         templateLiteral(veils) + ";\n})();";
}

void PageScripts::provide(Slot slot, Provider provider) { providers()[slot] = std::move(provider); }

std::vector<PageScript> PageScripts::list(const Switches& switches, const std::string& veils) {
  std::vector<PageScript> scripts;
  auto own = [&](const char* role, const char* file, bool atStart, bool allFrames) {
    scripts.push_back({role, resource(file), atStart, allFrames, PageScript::World::program});
  };
  // A slot adds nothing when it has no provider, an empty one, or one that declines by returning
  // nothing. The passkeys switch is not tested in this function; a provider has to read it itself.
  auto supplied = [&](Slot slot) {
    auto found = providers().find(slot);
    if (found == providers().end() || !found->second) return;
    if (auto script = found->second(switches)) scripts.push_back(std::move(*script));
  };
  own("scroll", "scroll.js", false, false);
  supplied(Slot::veil);
  supplied(Slot::forms);
  if (switches.autoScroll) own("autoscroll", "autoscroll.js", false, false);
  own("swipe", "swipe.js", true, true);
  own("pick", "pick.js", true, true);
  supplied(Slot::images);
  supplied(Slot::store);
  if (switches.showsLinks) supplied(Slot::links);
  own("middle", "middle.js", true, false);
  supplied(Slot::passkeyPage);
  supplied(Slot::passkeyBridge);
  if (switches.sponsorBlock) supplied(Slot::sponsor);
  if (switches.youtubeAds) supplied(Slot::videoAds);
  if (!veils.empty()) scripts.push_back({"hidden", hiddenStyle(veils), true, false, PageScript::World::program});
  return scripts;
}

void PageScripts::install(WebKitUserContentManager* manager, const Switches& switches, const std::string& veils) {
  // The manager also holds extensions' content scripts: only the program's own are replaced.
  static const GQuark ownKey = g_quark_from_static_string("tolva-page-scripts");
  // The vector hangs on the manager and holds one reference to each script added here, which is
  // what lets a later call find and remove them.
  auto* own = static_cast<std::vector<WebKitUserScript*>*>(g_object_get_qdata(G_OBJECT(manager), ownKey));
  if (!own) {
    own = new std::vector<WebKitUserScript*>();
    g_object_set_qdata_full(G_OBJECT(manager), ownKey, own, +[](gpointer data) {
      auto* scripts = static_cast<std::vector<WebKitUserScript*>*>(data);
      for (auto* script : *scripts) webkit_user_script_unref(script);
      delete scripts;
    });
  }
  for (auto* script : *own) {
    webkit_user_content_manager_remove_script(manager, script);
    webkit_user_script_unref(script);
  }
  own->clear();
  for (const auto& script : list(switches, veils)) {
    // An unreadable resource arrives as empty text and is left out.
    if (script.source.empty()) continue;
    auto frames = script.allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    auto time = script.atStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    // WebKit wants a null-terminated array, or null for no restriction. The pointers borrow from
    // script.sites, so they must be used within this turn of the loop.
    std::vector<const char*> sites;
    for (const auto& site : script.sites) sites.push_back(site.c_str());
    sites.push_back(nullptr);
    const char* const* allow = script.sites.empty() ? nullptr : sites.data();
    WebKitUserScript* user =
        script.world == PageScript::World::program
            ? webkit_user_script_new_for_world(script.source.c_str(), frames, time, PageSetup::world, allow, nullptr)
            : webkit_user_script_new(script.source.c_str(), frames, time, allow, nullptr);
    webkit_user_content_manager_add_script(manager, user);
    own->push_back(user);
  }
}

}  // namespace tolva
