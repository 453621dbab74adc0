#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// A field that takes the focus, and a record of every key the page saw.
const char* keysPage = R"(<!doctype html><title>Keys</title>
<input id=field autofocus>
<script>
window.__keys = [];
addEventListener('keydown', e => { if (e.key !== 'Shift') window.__keys.push(e.key); }, true);
</script>)";

}  // namespace

// "key" types into a bench tab's page through real key events: the field holds the text and the page saw
// each key; the page used every one of them, so none came back to the window.
TEST(Keys, KeyTypesATextIntoTheTabsPage) {
  TestServer server;
  server.page("/keys", keysPage);
  LiveTolva tolva(LiveTolva::probeFor("keys"));
  ASSERT_TRUE(tolva.ready());
  const json opened = tolva.ask({{"do", "open"}, {"url", server.url("/keys")}});
  ASSERT_TRUE(opened.contains("id")) << opened.dump();
  const std::string id = opened["id"];
  EXPECT_EQ(tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 20}})["title"], "Keys");

  tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('field').focus()"}});
  const json typed = tolva.ask({{"do", "key"}, {"id", id}, {"text", "AbZ 1"}});
  EXPECT_EQ(typed["typed"], "AbZ 1") << typed.dump();
  EXPECT_EQ(typed["sentBackUnused"], 0) << typed.dump();
  EXPECT_TRUE(typed["quieted"].is_number_integer()) << typed.dump();
  // The report comes a fixed half second after the last key was sent; a busy page may take the last keys
  // a little later.
  EXPECT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('field').value"}}) ==
           json({{"value", "AbZ 1"}});
  }, 10)) << tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('field').value"}}).dump();
  EXPECT_EQ(tolva.ask({{"do", "eval"}, {"id", id}, {"js", "window.__keys.join(',')"}}),
            json({{"value", "A,b,Z, ,1"}}));

  const json empty = tolva.ask({{"do", "key"}, {"id", id}, {"text", ""}});
  EXPECT_EQ(empty, json({{"typed", ""}, {"sentBackUnused", 0}, {"quieted", 0}}));
}

// Letters the keyboard has no key for are typed all the same, as a person's keyboard layout types them.
TEST(Keys, KeyTypesLettersTheKeyboardHasNoKeyFor) {
  TestServer server;
  server.page("/keys", keysPage);
  LiveTolva tolva(LiveTolva::probeFor("keys-accents"));
  ASSERT_TRUE(tolva.ready());
  const json opened = tolva.ask({{"do", "open"}, {"url", server.url("/keys")}});
  ASSERT_TRUE(opened.contains("id")) << opened.dump();
  const std::string id = opened["id"];
  EXPECT_EQ(tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 20}})["title"], "Keys");
  tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('field').focus()"}});
  const std::string text = "café é ёж";
  const json typed = tolva.ask({{"do", "key"}, {"id", id}, {"text", text}});
  EXPECT_EQ(typed["typed"], text) << typed.dump();
  EXPECT_EQ(typed["sentBackUnused"], 0) << typed.dump();
  EXPECT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('field').value"}}) ==
           json({{"value", text}});
  }, 10)) << tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('field').value"}}).dump();
  EXPECT_EQ(tolva.ask({{"do", "eval"}, {"id", id}, {"js", "window.__keys.join(',')"}}),
            json({{"value", "c,a,f,é, ,é, ,ё,ж"}}));
  // The keyboard is as it was: a plain letter still types itself.
  const json plain = tolva.ask({{"do", "key"}, {"id", id}, {"text", "q"}});
  EXPECT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('field').value"}}) ==
           json({{"value", text + "q"}});
  }, 10));
}

// "press" takes the whole road of a typed key: the browser's own shortcut for a new tab acts on it, and
// the reply names the tab that is current afterwards.
TEST(Keys, PressReachesTheBrowsersShortcuts) {
  TestServer server;
  server.page("/keys", keysPage);
  LiveTolva tolva(LiveTolva::probeFor("press"), false);
  std::filesystem::create_directories(tolva.run.support);
  std::ofstream(tolva.run.support / "session.json")
      << json{{"tabs", json::array({json{{"url", server.url("/keys")}, {"title", "Keys"}}})}, {"active", 0}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const auto tabsNow = [&] { return tolva.ask({{"do", "tabs"}})["tabs"]; };
  const size_t before = tabsNow().size();
  const json pressed = tolva.ask({{"do", "press"}, {"code", 17}, {"chars", "t"}, {"mods", {"cmd"}}});
  ASSERT_TRUE(pressed["active"].is_string()) << pressed.dump();
  const json tabs = tabsNow();
  EXPECT_EQ(tabs.size(), before + 1) << tabs.dump();
  std::string active;
  for (const auto& tab : tabs)
    if (tab.value("active", false)) active = tab.value("id", "");
  EXPECT_EQ(pressed["active"], active);
}

namespace {

// A page that records the Control chords it sees; "f" it keeps to itself when asked to.
const char* chordsPage = R"(<!doctype html><title>Chords</title>
<p>chords</p>
<script>
window.__keys = [];
window.__keep = location.search.includes('keep');
addEventListener('keydown', e => {
  if (e.key === 'Control' || e.key === 'Shift') return;
  window.__keys.push(e.key);
  if (window.__keep && e.key === 'f') e.preventDefault();
}, true);
</script>)";

// A browser with one restored tab on the chords page, shown in the window.
void startOnChords(LiveTolva& tolva, const std::string& url) {
  std::filesystem::create_directories(tolva.run.support);
  std::ofstream(tolva.run.support / "session.json")
      << json{{"tabs", json::array({json{{"url", url}, {"title", "Chords"}}})}, {"active", 0}}.dump();
  tolva.start();
}

}  // namespace

// "keyeq" runs the browser's own key handler on a Control chord first: a chord the browser keeps for
// itself (new tab) is taken there and the page never sees it; one the browser lets go is offered to the
// page, which records it.
TEST(Keys, KeyEquivalentGoesToTheBrowserOrToThePage) {
  TestServer server;
  server.page("/chords", chordsPage);
  LiveTolva tolva(LiveTolva::probeFor("keyeq"), false);
  startOnChords(tolva, server.url("/chords?keep"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  ASSERT_TRUE(tolva.until([&] {
    json tabs = tolva.ask({{"do", "tabs"}})["tabs"];
    return tabs.size() == 1 && tabs[0].value("title", "") == "Chords" && !tabs[0].value("loading", true);
  }));

  const json page = tolva.ask({{"do", "keyeq"}, {"chars", "e"}, {"code", 14}});
  EXPECT_EQ(page["firstPass"], "page") << page.dump();
  EXPECT_EQ(page["pageSaw"], "[\"e\"]") << page.dump();
  EXPECT_EQ(page["finding"], json({false, false})) << page.dump();
  EXPECT_EQ(page["fieldUp"], json({false, false})) << page.dump();
  EXPECT_EQ(page["folded"], json({false, false})) << page.dump();

  const json browser = tolva.ask({{"do", "keyeq"}, {"chars", "t"}, {"code", 17}});
  EXPECT_EQ(browser["firstPass"], "varnel") << browser.dump();
  EXPECT_EQ(tolva.ask({{"do", "tabs"}})["tabs"].size(), 2u);

  const std::string refusal = "keyeq needs a loaded tab, the characters and the key code";
  const json wrong[] = {{{"do", "keyeq"}},
                        {{"do", "keyeq"}, {"chars", "f"}},
                        {{"do", "keyeq"}, {"code", 3}},
                        {{"do", "keyeq"}, {"chars", "f"}, {"code", 12.5}},
                        {{"do", "keyeq"}, {"chars", "f"}, {"code", "3"}},
                        {{"do", "keyeq"}, {"chars", 3}, {"code", 3}}};
  for (const auto& request : wrong) EXPECT_EQ(tolva.ask(request), json({{"error", refusal}})) << request.dump();
  EXPECT_EQ(tolva.crashLog(), "");
}

// Keys typed right after Ctrl+T belong to the new tab's address field, also when the program reads them
// all at once: it is held still while they arrive, as a busy machine holds it, with the page's field
// holding the keyboard before.
TEST(Keys, KeysTypedRightAfterANewTabGoToItsAddressField) {
  TestServer server;
  server.page("/keys", keysPage);
  LiveTolva tolva(LiveTolva::probeFor("typed-ahead"), false);
  startOnChords(tolva, server.url("/keys"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] {
    json tabs = tolva.ask({{"do", "tabs"}})["tabs"];
    return tabs.size() == 1 && tabs[0].value("title", "") == "Keys" && !tabs[0].value("loading", true);
  }));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}})["focus"].value("kind", "") == "WebKitWebView"; }))
      << tolva.ask({{"do", "probe"}})["focus"].dump();

  ASSERT_EQ(::kill(tolva.run.pid, SIGSTOP), 0);
  const bool typed = tolva.hands.key("ctrl+t") && tolva.hands.type("kept words");
  ::kill(tolva.run.pid, SIGCONT);
  ASSERT_TRUE(typed);

  json address;
  EXPECT_TRUE(tolva.until([&] {
    address = tolva.ask({{"do", "probe"}})["address"];
    return address.value("text", "") == "kept words";
  }, 20)) << address.dump();
  EXPECT_EQ(address["focused"], true) << address.dump();
  EXPECT_EQ(tolva.ask({{"do", "tabs"}})["tabs"].size(), 2u);
}
