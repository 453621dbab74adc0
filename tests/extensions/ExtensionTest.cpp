/*
 * Checks how an extension's folder is turned into an Extension: its manifest, icons, content
 * scripts, accessible files, translations and id. Extension::read takes the folder, a language and
 * an id, and returns an object even for a broken manifest, so the tests ask usable() first and
 * then look into errors() and warnings(). Sound extensions come from the fixture folders; broken
 * ones are written into temporary folders by the test itself. Where many inputs share one rule, a
 * table of cases runs through a single loop, and each failure names its row. One test switches the
 * interface language for the whole process and has to put it back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "TolvaPaths.h"
#include "core/InterfaceLanguage.h"
#include "extensions/engine/Extension.h"

namespace tolva {
namespace {

// Fixture folders are shared between tests and read in place; a test that needs to change files
// builds its own folder instead.
std::filesystem::path fixture(const char* name) { return std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / name; }

// A folder with a manifest and the files it names.
struct FolderExtension {
  test::TempDir dir;
  // The manifest is written exactly as given, so it may be broken JSON. The listed files hold only
  // an "x": enough where a file merely has to exist, not where its content is parsed.
  FolderExtension(const std::string& manifest, std::initializer_list<const char*> files = {}) {
    std::ofstream(dir / "manifest.json") << manifest;
    for (const char* file : files) {
      // Lets a case name a nested file such as "_locales/en/messages.json"; a folder that is
      // already there is no error.
      std::filesystem::create_directories((dir / file).parent_path());
      // The stream is a temporary, closed at the end of this statement, so the file is complete on
      // disk before read looks for it.
      std::ofstream(dir / file) << "x";
    }
  }
  // Passes a fixed id, which an extension without a key of its own takes over.
  std::shared_ptr<const Extension> read(const std::string& language = "en") const { return Extension::read(dir.path(), language, "local-0123abcd"); }
};

// Puts all messages into one text, so a test can search for a piece without knowing which message
// holds it, and a failure prints one message to a line. No messages give an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

TEST(Extension, ReadsAManifestV2PageExtension) {
  const auto e = Extension::read(fixture("v2-page"), "en", "local-0123abcd");
  // Stops the test here if the manifest was refused, with the reasons printed; the checks below
  // would only add noise.
  ASSERT_TRUE(e->usable()) << joined(e->errors());
  EXPECT_EQ(e->id(), "local-0123abcd");
  EXPECT_EQ(e->manifestVersion(), 2);
  EXPECT_EQ(e->name(), "Page Fixture");
  EXPECT_EQ(e->shortName(), "Page Fixture");
  EXPECT_EQ(e->version(), "1.2.3");
  EXPECT_EQ(e->versionName(), "1.2.3");
  EXPECT_EQ(e->background().kind, ExtensionBackground::Kind::page);
  EXPECT_EQ(e->background().page, "background.html");
  EXPECT_FALSE(e->background().persistent);
  ASSERT_TRUE(e->action());
  EXPECT_EQ(e->action()->kind, ExtensionAction::Kind::browserAction);
  EXPECT_EQ(e->action()->defaultPopup, "popup.html");
  EXPECT_EQ(e->action()->icons.best(16), "icons/16.png");  // no icon of its own: the extension's
  ASSERT_TRUE(e->options());
  EXPECT_EQ(e->options()->page, "options.html");
  EXPECT_TRUE(e->options()->openInTab);
  ASSERT_EQ(e->commands().size(), 2u);
  EXPECT_TRUE(e->commands()[0].pressesAction());
  EXPECT_EQ(e->commands()[0].shortcut, "Alt+Shift+Y");
  EXPECT_EQ(e->commands()[1].shortcut, "Ctrl+Shift+P");
  // Version 2 lists API names and host patterns together under "permissions"; reading splits them,
  // so the patterns turn up in hostPermissions() and not here.
  EXPECT_EQ(e->permissions(), (std::set<std::string>{"storage", "tabs"}));
  EXPECT_EQ(e->hostPermissions().texts(), std::vector<std::string>{"*://*.example.com/*"});
  EXPECT_EQ(e->optionalPermissions(), std::set<std::string>{"bookmarks"});
  EXPECT_EQ(e->optionalHostPermissions().texts(), std::vector<std::string>{"https://optional.example.org/*"});
  // Joins the host permissions with the pattern of the content script, as that script also reaches
  // pages. The optional host is not in it, since it has not been asked for yet.
  EXPECT_EQ(e->allRequestedMatchPatterns().texts(), (std::vector<std::string>{"*://*.example.com/*", "http://127.0.0.1/*"}));
  // An unknown permission is only a warning: the extension was found usable above.
  EXPECT_NE(joined(e->warnings()).find("'notAPermission' is unknown"), std::string::npos) << joined(e->warnings());
  EXPECT_EQ(e->contentSecurityPolicy(), "script-src 'self' blob: filesystem:; object-src 'self';");
  // The size is asserted before the first entry is taken, as indexing an empty list would be
  // undefined.
  ASSERT_EQ(e->contentScripts().size(), 1u);
  const auto& script = e->contentScripts()[0];
  EXPECT_EQ(script.js, std::vector<std::string>{"content.js"});
  EXPECT_EQ(script.css, std::vector<std::string>{"content.css"});
  EXPECT_TRUE(script.allFrames);
  EXPECT_EQ(script.runAt, ContentScript::RunAt::documentStart);
  EXPECT_EQ(script.world, ContentScript::World::isolated);
}

TEST(Extension, ReadsAManifestV3WorkerExtension) {
  const auto e = Extension::read(fixture("v3-worker"), "en", "local-0123abcd");
  ASSERT_TRUE(e->usable()) << joined(e->errors());
  EXPECT_EQ(e->id(), "npjlfjlckgfkcmflgnbgomlkgdelemab");  // the key wins over the id given
  EXPECT_EQ(e->versionName(), "3.0 beta");
  EXPECT_EQ(e->background().kind, ExtensionBackground::Kind::serviceWorker);
  EXPECT_EQ(e->background().serviceWorker, "worker.js");
  EXPECT_TRUE(e->background().module);
  ASSERT_TRUE(e->action());
  EXPECT_EQ(e->action()->kind, ExtensionAction::Kind::action);
  // The icons are 19 and 38 pixels wide, by their names: 16 is served by the smaller one, and 32
  // needs the larger because 19 falls short.
  EXPECT_EQ(e->action()->icons.best(16), "icon19.png");
  EXPECT_EQ(e->action()->icons.best(32), "icon38.png");
  ASSERT_TRUE(e->options());
  EXPECT_FALSE(e->options()->openInTab);
  EXPECT_EQ(e->newTabPage(), "newtab.html");
  EXPECT_EQ(e->contentSecurityPolicy(), "script-src 'self'; object-src 'none';");
  EXPECT_EQ(e->permissions(), (std::set<std::string>{"alarms", "declarativeNetRequest", "storage"}));
  // Version 3 keeps hosts under a key of their own, so none has to be picked out of the
  // permissions.
  EXPECT_EQ(e->hostPermissions().texts(), std::vector<std::string>{"http://127.0.0.1/*"});
  EXPECT_TRUE(e->optionalHostPermissions().matchesAllHosts());
  ASSERT_EQ(e->ruleResources().size(), 2u);
  EXPECT_EQ(e->ruleResources()[0].id, "ads");
  // Both rulesets are kept, including the one that starts switched off; enabled tells them apart.
  EXPECT_TRUE(e->ruleResources()[0].enabled);
  EXPECT_EQ(e->ruleResources()[1].path, "rules/extra.json");
  EXPECT_FALSE(e->ruleResources()[1].enabled);
  ASSERT_EQ(e->contentScripts().size(), 1u);
  EXPECT_EQ(e->contentScripts()[0].world, ContentScript::World::main);
  EXPECT_EQ(e->contentScripts()[0].runAt, ContentScript::RunAt::documentIdle);
  EXPECT_TRUE(e->contentScripts()[0].matchAboutBlank);
}

// An address must meet a match pattern, must not be caught by an exclusion and, where include
// globs are given, must fit one of them too.
TEST(Extension, ContentScriptsFollowMatchesExclusionsAndGlobs) {
  const auto v2 = Extension::read(fixture("v2-page"), "en", "local-0123abcd");
  // No id is passed here; the fixture's key supplies one.
  const auto v3 = Extension::read(fixture("v3-worker"), "en");
  ASSERT_TRUE(v2->usable() && v3->usable());
  struct Case {
    // Refers into the extensions read above, so v2 and v3 must stay alive as long as the table.
    const ContentScript& script;
    const char* url;
    bool applies;
  } cases[] = {
      {v2->contentScripts()[0], "http://127.0.0.1:8080/page.html", true},
      {v2->contentScripts()[0], "http://127.0.0.1/skip/page.html", false},  // excluded by glob
      {v2->contentScripts()[0], "https://127.0.0.1/page.html", false},
      {v3->contentScripts()[0], "http://127.0.0.1:9000/", true},
      {v3->contentScripts()[0], "https://example.com/", false},  // no include glob matches
      {v3->contentScripts()[0], "https://127.0.0.1.private.test/", false},  // excluded pattern
  };
  // A pattern without a port covers every port, so 8080 and 9000 both match. The scheme still
  // counts: the same host over https is refused for v2, whose pattern names http.
  for (const auto& c : cases) EXPECT_EQ(c.script.appliesTo(c.url), c.applies) << c.url;
}

// An ordinary frame is judged by its own address. A frame without a useful address, such as
// about:blank or data:, is judged by the page that made it, and only if the script asks for that.
TEST(ContentScript, FramesFollowAllFramesAndTheirMakersForBlankAndFallbackFrames) {
  // Scripts built here share one match pattern and differ in the three switches, so a row's result
  // can be put down to its switch.
  auto script = [](bool allFrames, bool aboutBlank, bool fallback) {
    ContentScript s;
    s.matches = MatchPatternSet::parse({"http://127.0.0.1/*"});
    s.allFrames = allFrames;
    s.matchAboutBlank = aboutBlank;
    s.matchOriginAsFallback = fallback;
    return s;
  };
  // The last script leaves matchAboutBlank off on purpose: its row with about:blank shows that the
  // origin fallback covers blank frames by itself.
  const auto top = script(false, false, false), frames = script(true, false, false), blank = script(true, true, false),
             fallback = script(true, false, true);
  const char* page = "http://127.0.0.1:8000/page.html";
  const char* elsewhere = "http://example.com/page.html";
  struct Case {
    const ContentScript& script;
    const char* url;
    // The address of the page that made the frame, empty where there is none.
    const char* creator;
    bool main;
    bool applies;
  } cases[] = {
      {top, page, "", true, true},
      {top, page, elsewhere, false, false},  // a subframe without all_frames
      {frames, page, elsewhere, false, true},
      {frames, "about:blank", page, false, false},
      {blank, "about:blank", page, false, true},
      {blank, "about:srcdoc", page, false, true},
      {blank, "about:blank", elsewhere, false, false},
      {blank, "data:text/html,hi", page, false, false},
      {fallback, "data:text/html,hi", page, false, true},
      {fallback, "blob:http://127.0.0.1:8000/1234", page, false, true},
      {fallback, "about:blank", page, false, true},
      {fallback, "data:text/html,hi", elsewhere, false, false},
      {top, "about:blank", page, true, false},
  };
  // For frames, page made by elsewhere applies, because the maker is not asked for a normal
  // address. For blank, about:blank follows its maker, yet data: does not apply even with a
  // matching maker; that takes the fallback switch.
  for (const auto& c : cases) EXPECT_EQ(c.script.appliesToFrame(c.url, c.creator, c.main), c.applies) << c.url << " made by " << c.creator;
}

// Version 2 lists paths that are open to everyone. Version 3 ties each group of paths to match
// patterns or extension ids, so both the path and the one asking have to fit.
TEST(Extension, WebAccessibleResourcesAreOpenOnlyToWhomTheyName) {
  const auto v2 = Extension::read(fixture("v2-page"), "en", "local-0123abcd");
  const auto v3 = Extension::read(fixture("v3-worker"), "en");
  struct Case {
    const Extension& extension;
    const char* path;
    const char* requester;
    // The id of the extension that asks, empty for a web page.
    const char* requesterId;
    bool allowed;
  } cases[] = {
      {*v2, "shared/frame.html", "https://anywhere.example/", "", true},
      {*v2, "/logo.png", "https://anywhere.example/", "", true},
      {*v2, "private.txt", "https://anywhere.example/", "", false},
      {*v2, "background.html", "http://127.0.0.1/", "", false},
      {*v3, "frame.html", "http://127.0.0.1:8000/page", "", true},
      {*v3, "frame.html", "http://localhost:8000/page", "", false},
      {*v3, "img/a.png", "http://127.0.0.1/", "", true},
      {*v3, "img/a.gif", "http://127.0.0.1/", "", false},
      {*v3, "for-friends.js", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/", "abcdefghijklmnopabcdefghijklmnop", true},
      {*v3, "for-friends.js", "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/", "ponmlkjihgfedcbaponmlkjihgfedcba", false},
      {*v3, "for-friends.js", "http://127.0.0.1/", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.extension.webAccessible(c.path, c.requester, c.requesterId), c.allowed) << c.path << " from " << c.requester;
}

// Each message is looked up by itself, first in the catalogue for the language, then in the
// default locale. So "pt-BR" gets a Portuguese name but the English short name and description.
TEST(Extension, MessagesFollowTheInterfaceLanguageThenTheDefaultLocale) {
  struct Case {
    const char* language;
    const char* name;
    const char* shortName;
    const char* description;
    const char* actionTitle;
  } cases[] = {
      {"en", "Translated Fixture", "Translated", "Says hello (en)", "Say hello"},
      {"ru", "Переведённое расширение", "Translated", "Здоровается (ru)", "Поздороваться"},  // names ignore case
      {"ru_RU", "Переведённое расширение", "Translated", "Здоровается (ru_RU)", "Поздороваться"},
      {"pt-BR", "Extensão traduzida", "Translated", "Says hello (pt_BR)", "Say hello"},
      {"de", "Translated Fixture", "Translated", "Says hello (de)", "Say hello"},
      {"../../etc", "Translated Fixture", "Translated", "Says hello (en)", "Say hello"},
  };
  // The language in brackets is the one asked for, not the catalogue used: "de" has no catalogue
  // and takes English texts, yet still shows (de). A hyphen becomes an underscore, as in pt_BR. A
  // text that is no language code, like "../../etc", counts as en.
  for (const auto& c : cases) {
    const auto e = Extension::read(fixture("translated"), c.language, "local-0123abcd");
    ASSERT_TRUE(e->usable()) << c.language << ": " << joined(e->errors());
    EXPECT_EQ(e->name(), c.name) << c.language;
    EXPECT_EQ(e->shortName(), c.shortName) << c.language;
    EXPECT_EQ(e->description(), c.description) << c.language;
    ASSERT_TRUE(e->action());
    EXPECT_EQ(e->action()->defaultTitle, c.actionTitle) << c.language;
    EXPECT_EQ(e->commands().at(0).description, "Toggle greeting") << c.language;  // only English has it
  }
  // The list names the catalogues the extension brings, whichever language it was read in; "ru_RU"
  // and "pt-BR" above were served by the shorter codes "ru" and "pt".
  EXPECT_EQ(Extension::read(fixture("translated"), "ru", "local-0123abcd")->locales().available(),
            (std::vector<std::string>{"en", "pt", "ru"}));
}

// Looks messages up directly, with Russian as the language and English as the default, so
// "onlyEnglish" shows the fallback and the names starting with "@@" are answered without a
// catalogue entry.
TEST(Extension, MessagesFillPlaceholdersAndSubstitutions) {
  const auto e = Extension::read(fixture("translated"), "ru", "local-0123abcd");
  const auto& locales = e->locales();
  struct Case {
    const char* name;
    std::vector<std::string> substitutions;
    const char* text;
  } cases[] = {
      {"greeting", {"Ann", "3", "Paris"}, "Hello, Ann! You have 3 $ in Paris."},
      {"GREETING", {"Ann"}, "Hello, Ann! You have  $ in ."},
      {"onlyEnglish", {}, "English only"},
      {"missing", {}, ""},
      {"@@extension_id", {}, "local-0123abcd"},
      {"@@ui_locale", {}, "ru"},
      {"@@bidi_dir", {}, "ltr"},
  };
  // Substitutions fill in by position, and one that is not given becomes empty text: with "Ann"
  // alone, the greeting keeps two spaces after "have" and nothing before the full stop. An unknown
  // name gives an empty text, not an error.
  for (const auto& c : cases) EXPECT_EQ(locales.message(c.name, c.substitutions), c.text) << c.name;
  // An unknown message disappears, which leaves two spaces between b and c. "bad name" contains a
  // space and so is no message name at all; that piece stays as written.
  EXPECT_EQ(locales.substitute("a __MSG_onlyEnglish__ b __MSG_missing__ c __MSG_bad name__"), "a English only b  c __MSG_bad name__");
}

// Errors make the extension unusable, warnings do not. A key that belongs to the other manifest
// version mostly warns, while a missing file, a path that leaves the folder or a malformed
// required value is an error. A version has at most four parts, each up to 65535 and without a
// leading zero, so "1.65536" and "1.02" both fail.
TEST(Extension, ManifestProblemsAreErrorsOrWarnings) {
  struct Case {
    const char* what;
    std::string manifest;
    // Created next to the manifest before reading. Leaving a named file out is how a row tests
    // that it is missing.
    std::vector<const char*> files;
    // Only a piece of the message is given, so the rest of the wording may change without touching
    // the table.
    const char* error;    // empty: the extension is usable
    const char* warning;  // empty: no warning expected
  } cases[] = {
      {"minimal V3", R"({"manifest_version":3,"name":"A","version":"1"})", {}, "", ""},
      {"bad JSON", R"({"manifest_version":3,"name":"A",)", {}, "Manifest is not valid JSON", ""},
      {"not an object", R"([1,2])", {}, "Manifest is not a JSON object", ""},
      {"no manifest version", R"({"name":"A","version":"1"})", {}, "'manifest_version'", ""},
      {"manifest version 1", R"({"manifest_version":1,"name":"A","version":"1"})", {}, "'manifest_version'", ""},
      {"manifest version as text", R"({"manifest_version":"3","name":"A","version":"1"})", {}, "'manifest_version'", ""},
      {"no name", R"({"manifest_version":3,"version":"1"})", {}, "'name'", ""},
      {"name not a string", R"({"manifest_version":3,"name":5,"version":"1"})", {}, "'name'", ""},
      {"no version", R"({"manifest_version":3,"name":"A"})", {}, "'version'", ""},
      {"five version parts", R"({"manifest_version":3,"name":"A","version":"1.2.3.4.5"})", {}, "'version'", ""},
      {"version part too big", R"({"manifest_version":3,"name":"A","version":"1.65536"})", {}, "'version'", ""},
      {"version leading zero", R"({"manifest_version":3,"name":"A","version":"1.02"})", {}, "'version'", ""},
      {"version letters", R"({"manifest_version":3,"name":"A","version":"1.0b"})", {}, "'version'", ""},
      {"worker in V2", R"({"manifest_version":2,"name":"A","version":"1","background":{"service_worker":"w.js"}})", {"w.js"},
       "requires manifest version of 3", ""},
      {"worker missing", R"({"manifest_version":3,"name":"A","version":"1","background":{"service_worker":"w.js"}})", {},
       "Could not load file 'w.js'", ""},
      {"worker outside", R"({"manifest_version":3,"name":"A","version":"1","background":{"service_worker":"../w.js"}})", {},
       "leaves the extension", ""},
      {"V2 scripts", R"({"manifest_version":2,"name":"A","version":"1","background":{"scripts":["a.js","b.js"]}})", {"a.js", "b.js"}, "", ""},
      {"V3 scripts", R"({"manifest_version":3,"name":"A","version":"1","background":{"scripts":["a.js"]}})", {"a.js"}, "", "event page"},
      {"browser action in V3", R"({"manifest_version":3,"name":"A","version":"1","browser_action":{}})", {}, "", "'browser_action' requires manifest version of 2"},
      {"action in V2", R"({"manifest_version":2,"name":"A","version":"1","action":{}})", {}, "", "'action' requires manifest version of 3"},
      {"content script without matches", R"({"manifest_version":3,"name":"A","version":"1","content_scripts":[{"js":["c.js"]}]})", {"c.js"},
       "'content_scripts[0].matches'", ""},
      {"content script bad pattern", R"({"manifest_version":3,"name":"A","version":"1","content_scripts":[{"matches":["http://*foo/*"],"js":["c.js"]}]})",
       {"c.js"}, "content_scripts[0].matches[0]", ""},
      {"content script file missing", R"({"manifest_version":3,"name":"A","version":"1","content_scripts":[{"matches":["<all_urls>"],"js":["c.js"]}]})",
       {}, "Could not load file 'c.js'", ""},
      {"content script absolute path", R"({"manifest_version":3,"name":"A","version":"1","content_scripts":[{"matches":["<all_urls>"],"js":["/../../etc/passwd"]}]})",
       {}, "leaves the extension", ""},
      {"content script bad run_at", R"({"manifest_version":3,"name":"A","version":"1","content_scripts":[{"matches":["<all_urls>"],"js":["c.js"],"run_at":"soon"}]})",
       {"c.js"}, "run_at", ""},
      {"V3 host in permissions", R"({"manifest_version":3,"name":"A","version":"1","permissions":["https://*/*"]})", {}, "", "'https://*/*' is unknown"},
      {"V2 host permissions key", R"({"manifest_version":2,"name":"A","version":"1","host_permissions":["https://*/*"]})", {}, "", "'host_permissions' requires"},
      {"V3 list of accessible resources", R"({"manifest_version":3,"name":"A","version":"1","web_accessible_resources":["a.png"]})", {},
       "Entries must be objects", ""},
      {"V3 accessible resources for nobody", R"({"manifest_version":3,"name":"A","version":"1","web_accessible_resources":[{"resources":["a.png"]}]})", {},
       "at least one of 'matches' or 'extension_ids'", ""},
      {"V3 policy as text", R"({"manifest_version":3,"name":"A","version":"1","content_security_policy":"script-src 'self'"})", {},
       "'content_security_policy'", ""},
      {"V3 policy with eval", R"({"manifest_version":3,"name":"A","version":"1","content_security_policy":{"extension_pages":"script-src 'self' 'unsafe-eval'"}})",
       {}, "Insecure CSP value ''unsafe-eval'' in directive 'script-src'", ""},
      {"V3 policy with a remote script", R"({"manifest_version":3,"name":"A","version":"1","content_security_policy":{"extension_pages":"default-src 'self'; object-src https://cdn.example"}})",
       {}, "Insecure CSP value 'https://cdn.example' in directive 'object-src'", ""},
      {"V3 policy with inline worker source", R"({"manifest_version":3,"name":"A","version":"1","content_security_policy":{"extension_pages":"script-src 'self'; worker-src 'self' blob:"}})",
       {}, "Insecure CSP value 'blob:' in directive 'worker-src'", ""},
      {"V3 policy strict enough", R"({"manifest_version":3,"name":"A","version":"1","content_security_policy":{"extension_pages":"script-src 'self' 'wasm-unsafe-eval' http://localhost:8080; object-src 'none'; style-src 'self' 'unsafe-inline'"}})",
       {}, "", ""},
      {"duplicate ruleset", R"({"manifest_version":3,"name":"A","version":"1","declarative_net_request":{"rule_resources":[{"id":"a","path":"r.json"},{"id":"a","path":"r.json"}]}})",
       {"r.json"}, "rule_resources[1].id", ""},
      {"default locale without locales", R"({"manifest_version":3,"name":"A","version":"1","default_locale":"en"})", {}, "_locales subtree is missing", ""},
      {"locales without default", R"({"manifest_version":3,"name":"A","version":"1"})", {"_locales/en/messages.json"}, "default_locale wasn't specified", ""},
      {"default locale without catalogue", R"({"manifest_version":3,"name":"A","version":"1","default_locale":"de"})", {"_locales/en/messages.json"},
       "default data couldn't be loaded", ""},
      {"bad key", R"({"manifest_version":3,"name":"A","version":"1","key":"not a key"})", {}, "", "'key' is not a valid public key"},
      {"other page override", R"({"manifest_version":3,"name":"A","version":"1","chrome_url_overrides":{"history":"h.html"}})", {}, "", "chrome_url_overrides.history"},
  };
  for (const auto& c : cases) {
    // The file list stays empty because the constructor takes an initializer list, which cannot be
    // made from the row's vector; the loop below writes the files instead.
    FolderExtension folder(c.manifest, std::initializer_list<const char*>());
    for (const char* file : c.files) {
      std::filesystem::create_directories((folder.dir / file).parent_path());
      // An empty object rather than "x", because some of these files are parsed as JSON: the
      // message catalogue and the ruleset.
      std::ofstream(folder.dir / file) << "{}";
    }
    const auto e = folder.read();
    // Made a string first: comparing the bare pointer with "" would compare addresses, not text.
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(e->usable()) << c.what << ": " << joined(e->errors());
    } else {
      EXPECT_FALSE(e->usable()) << c.what;
      EXPECT_NE(joined(e->errors()).find(c.error), std::string::npos) << c.what << ": " << joined(e->errors());
    }
    // Runs for the rows with errors too, none of which names a warning, so a refused manifest must
    // not add warnings of its own.
    if (std::string(c.warning).empty())
      EXPECT_TRUE(e->warnings().empty()) << c.what << ": " << joined(e->warnings());
    else
      EXPECT_NE(joined(e->warnings()).find(c.warning), std::string::npos) << c.what << ": " << joined(e->warnings());
  }
}

// A key in the manifest decides the id and the caller's is ignored; without a key the caller's id
// is used, provided it is acceptable.
TEST(Extension, TheIdComesFromTheKeyOrTheCaller) {
  FolderExtension plain(R"({"manifest_version":3,"name":"A","version":"1"})");
  EXPECT_EQ(Extension::read(plain.dir.path(), "en", "local-0123abcd")->id(), "local-0123abcd");
  // The manifest is sound here, so the id alone makes this extension unusable: one with path parts
  // is refused, not cleaned up.
  const auto unsafe = Extension::read(plain.dir.path(), "en", "../../outside");
  EXPECT_FALSE(unsafe->usable());
  FolderExtension keyed(R"({"manifest_version":3,"name":"A","version":"1","key":"dG9sdmEgdGVzdCBrZXkgYnl0ZXM="})");
  // The same id as the v3-worker fixture has, and not the one passed in.
  EXPECT_EQ(Extension::read(keyed.dir.path(), "en", "local-0123abcd")->id(), "npjlfjlckgfkcmflgnbgomlkgdelemab");
  // The temporary folder lasts until the end of the whole statement, so it exists, empty, while
  // read looks into it.
  EXPECT_FALSE(Extension::read(test::TempDir().path(), "en")->usable());  // no manifest at all
}

// A linked file is treated as if it were missing, with the same messages, even though its target
// exists and holds good content.
TEST(Extension, LinkedFilesAreNeverRead) {
  // Each case links one file of an otherwise sound extension to a copy outside its folder.
  struct Case {
    const char* linked;
    const char* error;
  } cases[] = {
      {"manifest.json", "Manifest file is missing"},
      {"_locales/en/messages.json", "Catalog file is missing for locale en"},
      {"content.js", "Could not load file 'content.js'"},
      {"worker.js", "Could not load file 'worker.js'"},
  };
  for (const auto& c : cases) {
    // A new folder for each row, since the row leaves one of its files replaced by a link.
    test::TempDir dir;
    // One level down, so that "moved" lies outside the extension but in the same temporary folder,
    // where a rename needs no copying.
    const auto root = dir / "ext";
    std::filesystem::create_directories(root / "_locales/en");
    std::ofstream(root / "manifest.json") << R"({"manifest_version":3,"name":"__MSG_n__","version":"1","default_locale":"en",
        "background":{"service_worker":"worker.js"},"content_scripts":[{"matches":["<all_urls>"],"js":["content.js"]}]})";
    std::ofstream(root / "_locales/en/messages.json") << R"({"n":{"message":"Linked"}})";
    std::ofstream(root / "content.js") << "1;";
    std::ofstream(root / "worker.js") << "1;";
    // Proves the folder is sound before anything is linked; without this, the failure below could
    // have some other cause.
    ASSERT_TRUE(Extension::read(root, "en", "local-0123abcd")->usable()) << c.linked;
    // The file is moved and then linked back under its old name, so the content stays the same and
    // the link is the only difference.
    std::filesystem::rename(root / c.linked, dir / "moved");
    std::filesystem::create_symlink(dir / "moved", root / c.linked);
    const auto e = Extension::read(root, "en", "local-0123abcd");
    EXPECT_FALSE(e->usable()) << c.linked;
    EXPECT_NE(joined(e->errors()).find(c.error), std::string::npos) << c.linked << ": " << joined(e->errors());
  }
}

// Three problems at once: no name, a bad match pattern and an unknown permission. Reading does not
// stop at the first one, so both errors are listed, in a fixed order, along with the warning.
TEST(Extension, ProblemsAreToldInTheInterfaceLanguage) {
  // The interface language belongs to the whole process, so it is set only around the read.
  InterfaceLanguage::setChosenCode("ru");
  InterfaceLanguage::applyCode("ru");
  FolderExtension folder(R"({"manifest_version":3,"version":"1","content_scripts":[{"matches":["http://*foo/*"],"js":["c.js"]}],
      "permissions":["frobnicate"]})", {"c.js"});
  const auto e = folder.read("ru");
  // Put back before the checks, so the tests that follow see their usual language. The messages
  // below are still Russian, which shows that their text is made during the read and not when
  // errors() is called.
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
  EXPECT_EQ(e->errors(), (std::vector<std::string>{"Обязательное значение 'name' отсутствует или недопустимо.",
                                                   "Недопустимое значение 'content_scripts[0].matches[0]': Недопустимая подстановка в имени узла."}));
  EXPECT_EQ(e->warnings(), std::vector<std::string>{"Разрешение 'frobnicate' неизвестно, или шаблон адресов составлен неверно."});
}

// A background given as a list of scripts needs a page to run in, so one is written with a script
// tag for each, in the manifest's order, as later scripts may rely on earlier ones.
TEST(ExtensionBackground, ScriptsRunInAGeneratedPageInTheirOrder) {
  struct Case {
    // The fifth value in each row is the module switch, which adds type="module" to the tags.
    ExtensionBackground background;
    const char* page;
  } cases[] = {
      {{ExtensionBackground::Kind::scripts, "", {"a.js", "lib/b.js"}, "", false, true},
       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<script src=\"/a.js\"></script>\n"
       "<script src=\"/lib/b.js\"></script>\n</body></html>\n"},
      {{ExtensionBackground::Kind::scripts, "", {"m.js"}, "", true, true},
       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<script type=\"module\" src=\"/m.js\"></script>\n"
       "</body></html>\n"},
      {{ExtensionBackground::Kind::scripts, "", {"x\"><img src=y>.js"}, "", false, true},
       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n"
       "<script src=\"/x&quot;&gt;&lt;img src=y&gt;.js\"></script>\n</body></html>\n"},
      {{ExtensionBackground::Kind::page, "bg.html", {}, "", false, true}, ""},
  };
  // Paths get a leading slash, so "lib/b.js" loads from the extension's root. Quotes and angle
  // brackets in a file name are escaped, which keeps the name inside its attribute. A background
  // with a page of its own generates nothing.
  for (const auto& c : cases) EXPECT_EQ(c.background.generatedPage(), c.page);
}

TEST(ExtensionIcons, TheBestIconIsTheSmallestAtLeastAsLarge) {
  ExtensionIcons icons{{{16, "16.png"}, {48, "48.png"}, {128, "128.png"}}};
  struct Case {
    int size;
    const char* path;
  } cases[] = {{1, "16.png"}, {16, "16.png"}, {17, "48.png"}, {48, "48.png"}, {64, "128.png"}, {512, "128.png"}};
  // A larger icon is preferred to one that would have to be stretched: 17 skips the 16 icon and
  // takes 48, and 64 takes 128. Only when nothing is large enough, as for 512, does the largest
  // one serve.
  for (const auto& c : cases) EXPECT_EQ(icons.best(c.size), c.path) << c.size;
  // Without icons the answer is an empty path, which callers have to expect.
  EXPECT_EQ(ExtensionIcons{}.best(16), "");
}

}  // namespace
}  // namespace tolva
