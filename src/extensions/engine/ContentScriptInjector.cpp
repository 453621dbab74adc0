#include "extensions/engine/ContentScriptInjector.h"

#include <webkit/webkit.h>

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/InterfaceLanguage.h"
#include "extensions/engine/ContentScriptGuard.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionFiles.h"

namespace tolva {

namespace {

// WebKit takes a NULL-terminated array of C strings.
class PatternList {
 public:
  explicit PatternList(std::vector<std::string> texts) : texts_(std::move(texts)) {
    for (const auto& text : texts_) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
  }
  // NULL for no list: no limit.
  const char* const* get() const { return texts_.empty() ? nullptr : pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

PatternList patterns(const MatchPatternSet& set) {
  std::vector<std::string> texts;
  for (const auto& pattern : set.patterns())
    for (auto& text : ContentScriptInjector::webkitPatterns(pattern.text())) texts.push_back(std::move(text));
  return PatternList(std::move(texts));
}

}  // namespace

std::vector<std::string> ContentScriptInjector::webkitPatterns(const std::string& text) {
  auto pattern = MatchPattern::parse(text);
  if (!pattern) return {};
  if (pattern->matchesAllUrls()) return {"*://*/*", "file:///*", "ftp://*/*"};
  std::string host;
  if (pattern->scheme() != "file") {
    if (pattern->matchesSubdomains()) host = pattern->host().empty() ? "*" : "*." + pattern->host();
    else host = pattern->host();
  }
  const std::string path = pattern->path().empty() ? "/*" : pattern->path();
  return {pattern->scheme() + "://" + host + path};
}

ContentScriptInjector::~ContentScriptInjector() {
  while (!built_.empty()) remove(built_.begin()->first);
  for (auto& [manager, count] : managers_) g_object_unref(manager);
}

void ContentScriptInjector::attach(WebKitUserContentManager* manager) {
  auto [it, added] = managers_.emplace(manager, 0);
  ++it->second;
  if (!added) return;
  g_object_ref(manager);
  for (const auto& [id, built] : built_) install(manager, built);
}

void ContentScriptInjector::detach(WebKitUserContentManager* manager) {
  auto it = managers_.find(manager);
  if (it == managers_.end() || --it->second > 0) return;
  for (const auto& [id, built] : built_) uninstall(manager, built);
  managers_.erase(it);
  g_object_unref(manager);
}

void ContentScriptInjector::add(ExtensionContext& context) { add(context, {}); }

void ContentScriptInjector::add(ExtensionContext& context, const std::vector<ContentScript>& registered) {
  remove(context.id());
  const Extension& extension = context.extension();
  const std::string world = worldName(context.id());
  Built built;
  // A file that many entries name is read once.
  std::map<std::string, std::optional<std::string>> files;
  auto read = [&](const std::string& path, std::string& source) {
    auto [known, first] = files.try_emplace(path);
    if (first) {
      ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
      OpenedFile file = ExtensionFiles::openInside(extension.folder(), path, refusal);
      if (file.isOpen()) known->second = file.readAll();
      else context.reportError(tr("Could not load the content script file \"%@\".", {path}));
    }
    if (!known->second) return false;
    source = *known->second;
    return true;
  };
  // Entries alike in all but their matches run as one script over all their matches: an extension with
  // thousands of entries would otherwise have as many copies of its files (and of the shim) built and sent
  // to every web process.
  std::vector<ContentScript> entries;
  std::map<std::string, size_t> alike;
  auto add = [&](const ContentScript& entry) {
    // Empty matches leave it to the script's own check: such an entry stays on its own.
    if (entry.matches.empty()) {
      entries.push_back(entry);
      return;
    }
    const char gap = '\x1f';
    std::string key = std::to_string(entry.allFrames) + std::to_string(entry.matchAboutBlank) +
                      std::to_string(entry.matchOriginAsFallback) + std::to_string(int(entry.runAt)) +
                      std::to_string(int(entry.world));
    for (const auto& text : entry.excludeMatches.texts()) key += gap + ("x" + text);
    for (const auto& glob : entry.includeGlobs) key += gap + ("i" + glob.text());
    for (const auto& glob : entry.excludeGlobs) key += gap + ("e" + glob.text());
    for (const auto& path : entry.js) key += gap + ("j" + path);
    for (const auto& path : entry.css) key += gap + ("c" + path);
    auto [found, first] = alike.try_emplace(key, entries.size());
    if (first) {
      entries.push_back(entry);
      return;
    }
    for (const auto& pattern : entry.matches.patterns()) entries[found->second].matches.add(pattern);
  };
  for (const auto& entry : extension.contentScripts()) add(entry);
  for (const auto& entry : registered) add(entry);
  for (const ContentScript* entry = entries.data(); entry != entries.data() + entries.size(); ++entry) {
    const auto frames = entry->allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    // WebKit injects at the start or the end of the document; idle comes right after the end.
    const auto time = entry->runAt == ContentScript::RunAt::documentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                         : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    const bool guard = ContentScriptGuard::needed(*entry);
    // Frames without an address of their own match no URL pattern: the script's own check does it all.
    const bool everywhere = ContentScriptGuard::reachesCreatorFrames(*entry);
    const PatternList allow = everywhere ? PatternList(std::vector<std::string>()) : patterns(entry->matches);
    const PatternList block = everywhere ? PatternList(std::vector<std::string>()) : patterns(entry->excludeMatches);
    // A pattern list that WebKit cannot express at all must not turn into "everywhere".
    if (!everywhere && !entry->matches.empty() && !allow.get()) continue;
    auto script = [&](const std::string& source, WebKitUserScriptInjectionTime when, bool mainWorld) {
      built.scripts.push_back(mainWorld ? webkit_user_script_new(source.c_str(), frames, when, allow.get(), block.get())
                                        : webkit_user_script_new_for_world(source.c_str(), frames, when, world.c_str(),
                                                                           allow.get(), block.get()));
    };
    for (const auto& path : entry->css) {
      std::string source;
      if (!read(path, source)) continue;
      // A style sheet cannot check its frame's address: a guarded one is added by a script from the start.
      if (guard) {
        script(ContentScriptGuard::sheet(*entry, source), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, false);
        continue;
      }
      // User level: WebKit (2.50) does not apply an author-level sheet added through the content manager.
      built.sheets.push_back(webkit_user_style_sheet_new(source.c_str(), frames, WEBKIT_USER_STYLE_LEVEL_USER,
                                                         allow.get(), block.get()));
    }
    const bool mainWorld = entry->world == ContentScript::World::main;
    std::string joined;
    for (const auto& path : entry->js) {
      std::string source;
      if (!read(path, source)) continue;
      source += "\n//# sourceURL=" + context.url(path) + "\n";
      if (guard) joined += source;
      else script(source, time, mainWorld);
    }
    if (guard && !joined.empty()) script(ContentScriptGuard::wrap(*entry, joined), time, mainWorld);
  }
  for (auto& [manager, count] : managers_) install(manager, built);
  built_.emplace(context.id(), std::move(built));
}

void ContentScriptInjector::remove(const std::string& extensionId) {
  auto it = built_.find(extensionId);
  if (it == built_.end()) return;
  for (auto& [manager, count] : managers_) uninstall(manager, it->second);
  for (auto* script : it->second.scripts) webkit_user_script_unref(script);
  for (auto* sheet : it->second.sheets) webkit_user_style_sheet_unref(sheet);
  built_.erase(it);
}

void ContentScriptInjector::install(WebKitUserContentManager* manager, const Built& built) {
  for (auto* sheet : built.sheets) webkit_user_content_manager_add_style_sheet(manager, sheet);
  for (auto* script : built.scripts) webkit_user_content_manager_add_script(manager, script);
}

void ContentScriptInjector::uninstall(WebKitUserContentManager* manager, const Built& built) {
  for (auto* sheet : built.sheets) webkit_user_content_manager_remove_style_sheet(manager, sheet);
  for (auto* script : built.scripts) webkit_user_content_manager_remove_script(manager, script);
}

}  // namespace tolva
