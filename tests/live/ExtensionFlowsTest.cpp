// An installed extension's sign-in flow and user scripts on the real program: launchWebAuthFlow opens the
// local sign-in page in a tab, whose server redirect to the extension's redirect address answers the call
// and closes the tab; a user script the extension registers runs on a local page opened afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::writeFile;

namespace extension_flows_test {

namespace fs = std::filesystem;

std::string probe() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name = name.substr(0, 8);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return LiveTolva::probeFor("flows-" + name);
}

// The query's value of a name, percent-decoding it.
std::string queryValue(const std::string& query, const std::string& name) {
  const std::string key = name + "=";
  const auto at = query.find(key);
  if (at == std::string::npos) return "";
  const std::string raw = query.substr(at + key.size(), query.find('&', at) - at - key.size());
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

struct FlowsLive : ::testing::Test {
  tolva::test::TempDir work;
  TestServer server;
  LiveTolva tolva{probe()};
  std::string id;
  std::string page;

  void SetUp() override {
    server.page("/site", "<!doctype html><title>Site</title><p>a site");
    // The provider signs the person in at once and sends the browser to the address it was given.
    server.handle("/auth", [](const TestServer::Request& request) {
      TestServer::Reply reply;
      reply.status = 302;
      reply.headers["Location"] = queryValue(request.query, "to");
      return reply;
    });
  }

  bool install() {
    const fs::path folder = work / "flows";
    writeFile(folder / "manifest.json",
              json{{"manifest_version", 3},
                   {"name", "Flows Check"},
                   {"version", "1.0"},
                   {"permissions", json::array({"identity", "userScripts", "scripting", "storage"})},
                   {"host_permissions", json::array({"http://127.0.0.1/*"})},
                   {"background", {{"service_worker", "worker.js"}}}}
                  .dump());
    writeFile(folder / "worker.js", "self.started = true;\n");
    writeFile(folder / "page.html", "<!doctype html><html><head><title>Flows Page</title></head><body>page</body></html>");
    if (!tolva.ready() || LiveTabs::first(tolva).empty()) return false;
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    if (tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"] != true) return false;
    tolva.until([&] {
      json answer = tolva.ask({{"do", "extensions"}}, 20);
      json list = answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
      if (list.size() != 1 || list[0]["loaded"] != true) return false;
      id = list[0]["id"];
      return true;
    });
    if (id.empty()) return false;
    json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
    if (!opened["id"].is_string()) return false;
    page = opened["id"];
    return tolva.ask({{"do", "wait"}, {"id", page}, {"seconds", 30}})["title"] == "Flows Page";
  }

  // Runs a promise-making expression in the extension's page and waits for what it settles with.
  json settle(const std::string& promise) {
    begin(promise);
    return settled();
  }
  // Starts a promise-making expression in the extension's page.
  void begin(const std::string& promise) {
    tolva.ask({{"do", "eval"}, {"id", page},
               {"js", "window.__flowAnswer = undefined; Promise.resolve().then(() => " + promise +
                          ").then((v) => { window.__flowAnswer = JSON.stringify({value: v === undefined ? null : v}); },"
                          " (e) => { window.__flowAnswer = JSON.stringify({error: String(e && e.message || e)}); }); 1"}});
  }
  // What the promise begun last settled with; null when it never did.
  json settled() {
    json found;
    tolva.until([&] {
      json seen = tolva.ask({{"do", "eval"}, {"id", page}, {"js", "window.__flowAnswer || ''"}});
      if (!seen["value"].is_string() || seen["value"] == "") return false;
      found = json::parse(seen["value"].get<std::string>(), nullptr, false);
      return true;
    });
    return found;
  }
};

TEST_F(FlowsLive, ASignInFlowEndsOnTheLocalRedirectToTheExtensionsAddress) {
  ASSERT_TRUE(install());
  const size_t before = LiveTabs::list(tolva).size();
  const json redirect = settle("chrome.identity.getRedirectURL('cb')");
  ASSERT_EQ(redirect["value"], "https://" + id + ".chromiumapp.org/cb") << redirect.dump();
  const std::string expected = redirect["value"].get<std::string>() + "?code=42";
  const json flow = settle("chrome.identity.launchWebAuthFlow({url: '" + server.url("/auth") +
                           "?to=' + encodeURIComponent('" + expected + "'), interactive: true})");
  EXPECT_EQ(flow, json({{"value", expected}}));
  EXPECT_GE(server.hits("/auth"), 1);
  // The sign-in tab is gone again.
  EXPECT_TRUE(tolva.until([&] { return LiveTabs::list(tolva).size() == before; }));
  // Without an address to open nothing starts.
  EXPECT_EQ(settle("chrome.identity.launchWebAuthFlow({url: ''})"), json({{"error", "No authorization url"}}));
}

// The provider's page sends the browser on to the redirect address in each way a page can: by script, by
// a meta refresh, by a link the person clicks and by a form the person sends. Each is caught before it
// loads: the call answers the address and the sign-in tab closes.
TEST_F(FlowsLive, EveryWayTheSignInPageHeadsForTheRedirectAddressEndsTheFlow) {
  ASSERT_TRUE(install());
  const json redirect = settle("chrome.identity.getRedirectURL('cb')");
  ASSERT_TRUE(redirect["value"].is_string()) << redirect.dump();
  const std::string back = redirect["value"];
  const std::string to = back + "?code=7";
  const std::string whole = "style='position:fixed;inset:0;width:100%;height:100%;display:block'";
  struct Way {
    std::string name;
    std::string body;
    bool clicked;  // the person clicks the page to go on
  };
  const Way ways[] = {
      {"script", "<script>location.href = '" + to + "';</script>", false},
      {"meta", "<meta http-equiv='refresh' content='0;url=" + to + "'>", false},
      {"link", "<a href='" + to + "' " + whole + ">Sign in</a>", true},
      {"form", "<form action='" + back + "' method='get'><input type='hidden' name='code' value='7'><button " + whole +
                   ">Sign in</button></form>", true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    server.page("/provider-" + way.name, "<!doctype html><title>Provider " + way.name + "</title>" + way.body);
    const size_t before = LiveTabs::list(tolva).size();
    begin("chrome.identity.launchWebAuthFlow({url: '" + server.url("/provider-" + way.name) + "', interactive: true})");
    if (way.clicked) {
      ASSERT_TRUE(tolva.until([&] {
        for (const auto& tab : LiveTabs::list(tolva))
          if (tab["active"] == true) return tab["title"] == "Provider " + way.name;
        return false;
      })) << LiveTabs::list(tolva).dump();
      ASSERT_TRUE(tolva.clickPage());
    }
    EXPECT_EQ(settled(), json({{"value", to}}));
    EXPECT_TRUE(tolva.until([&] { return LiveTabs::list(tolva).size() == before; })) << LiveTabs::list(tolva).dump();
  }
}

// A frame of the sign-in page heading for the redirect address does not end the flow: the page's own
// navigation there, after the frame's, does.
TEST_F(FlowsLive, AFrameHeadingForTheRedirectAddressDoesNotEndTheFlow) {
  ASSERT_TRUE(install());
  const json redirect = settle("chrome.identity.getRedirectURL('cb')");
  ASSERT_TRUE(redirect["value"].is_string()) << redirect.dump();
  const std::string back = redirect["value"];
  server.page("/framed-go", "<!doctype html><title>Frame</title><script>location.href = '" + back +
                                "?from=frame'; parent.postMessage('sent', '*');</script>");
  // Once the frame has set out, the page itself goes.
  server.page("/provider-framed", "<!doctype html><title>Provider framed</title><script>addEventListener('message', "
                                  "() => setTimeout(() => { location.href = '" + back + "?from=page'; }, 300));"
                                  "</script><iframe src='/framed-go'></iframe>");
  const size_t before = LiveTabs::list(tolva).size();
  begin("chrome.identity.launchWebAuthFlow({url: '" + server.url("/provider-framed") + "', interactive: true})");
  EXPECT_EQ(settled(), json({{"value", back + "?from=page"}}));
  EXPECT_TRUE(tolva.until([&] { return LiveTabs::list(tolva).size() == before; })) << LiveTabs::list(tolva).dump();
}

TEST_F(FlowsLive, ARegisteredUserScriptRunsOnALocalPage) {
  ASSERT_TRUE(install());
  const json script = {{"id", "mark"},
                       {"matches", json::array({"http://127.0.0.1/*"})},
                       {"js", json::array({{{"code", "document.documentElement.dataset.us = 'ran ' + typeof chrome.runtime.sendMessage"}}})},
                       {"runAt", "document_end"}};
  EXPECT_EQ(settle("chrome.userScripts.register([" + script.dump() + "])"), json({{"value", nullptr}}));
  EXPECT_EQ(settle("chrome.userScripts.register([" + script.dump() + "])"),
            json({{"error", "Duplicate script id 'mark'"}}));
  EXPECT_EQ(settle("chrome.userScripts.getScripts()"), json({{"value", json::array({script})}}));
  EXPECT_TRUE(fs::is_regular_file(tolva.run.support / "Extensions" / id / "_varnel" / "userscripts.json"));

  // The site in the first tab; the extension's page is in a tab of its own.
  const std::string tab = LiveTabs::first(tolva);
  ASSERT_NE(tab, page);
  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/site"), "Site"));
  std::string seen;
  EXPECT_TRUE(tolva.until([&] {
    json value = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", "document.documentElement.dataset.us || ''"}});
    seen = value["value"].is_string() ? value["value"].get<std::string>() : "";
    return !seen.empty();
  }));
  // It ran in the user scripts' world, with the reduced chrome object.
  EXPECT_EQ(seen, "ran function");
}

}  // namespace extension_flows_test
