#pragma once
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "LiveTabs.h"
#include "LiveTolva.h"

namespace tolva::test {

// An unpacked extension installed into a live program as a person loads one from a folder (the question
// answered yes), with one of its pages open in a tab, and promises run in that page.
struct LiveExtensionPage {
  LiveTolva& tolva;
  std::string id;   // the installed extension's id
  std::string tab;  // the tab showing its page

  explicit LiveExtensionPage(LiveTolva& live) : tolva(live) {}

  // Installs the folder and opens `path` until its title is `title`; false when either did not happen.
  bool open(const std::filesystem::path& folder, const std::string& path, const std::string& title) {
    if (!tolva.ready() || LiveTabs::first(tolva).empty()) return false;
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    if (tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"] != true) return false;
    tolva.until([&] {
      nlohmann::json list = tolva.ask({{"do", "extensions"}}, 20)["extensions"];
      if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
      id = list[0]["id"];
      return true;
    });
    if (id.empty()) return false;
    nlohmann::json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", path}});
    if (!opened["id"].is_string()) return false;
    tab = opened["id"];
    return tolva.ask({{"do", "wait"}, {"id", tab}, {"seconds", 30}})["title"] == title;
  }

  // Runs a promise expression in the page: {"value": its value (null for none)} or {"error": its message};
  // null when no answer came.
  nlohmann::json await(const std::string& promise) {
    tolva.ask({{"do", "eval"},
               {"id", tab},
               {"js", "window.__answer = undefined; Promise.resolve().then(() => " + promise +
                          ").then((v) => { window.__answer = JSON.stringify({value: v === undefined ? null : v}); },"
                          " (e) => { window.__answer = JSON.stringify({error: String(e && e.message || e)}); }); 1"}});
    nlohmann::json found;
    tolva.until([&] {
      nlohmann::json seen = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", "window.__answer || ''"}});
      if (!seen["value"].is_string() || seen["value"] == "") return false;
      found = nlohmann::json::parse(seen["value"].get<std::string>(), nullptr, false);
      return true;
    });
    return found;
  }
};

}  // namespace tolva::test
