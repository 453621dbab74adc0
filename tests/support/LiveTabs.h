#pragma once
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "LiveTolva.h"
#include "strip/TabBarMetrics.h"

namespace tolva::test {

// Tabs of a live program as a person makes them: Ctrl+T for a new one, then its page loaded through the
// automation (typing into a field that just appeared loses its first keys).
struct LiveTabs {
  // The tabs, or an empty list when no answer came.
  static nlohmann::json list(LiveTolva& tolva) {
    nlohmann::json answer = tolva.ask({{"do", "tabs"}}, 20);
    return answer.is_object() && answer.contains("tabs") ? answer["tabs"] : nlohmann::json::array();
  }

  // Loads the address in the tab and waits for its title, which a page may set after its load; false when
  // it never came.
  static bool load(LiveTolva& tolva, const std::string& id, const std::string& url, const std::string& title) {
    tolva.ask({{"do", "go"}, {"id", id}, {"url", url}});
    if (tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 30}})["title"] == title) return true;
    return tolva.until([&] {
      for (const auto& tab : list(tolva))
        if (tab["id"] == id) return tab["title"] == title;
      return false;
    }, 10);
  }

  // The first tab's id, or "" without an answer. The socket opens before the browser has its window and
  // tabs ("no browser", or none yet): it waits for them.
  static std::string first(LiveTolva& tolva) {
    nlohmann::json tabs;
    tolva.until([&] {
      tabs = list(tolva);
      return !tabs.empty() || !tolva.run.alive();
    });
    return !tabs.empty() ? tabs[0]["id"].get<std::string>() : "";
  }

  // Loads the first tab; its id, or "" when it never loaded.
  static std::string loadFirst(LiveTolva& tolva, const std::string& url, const std::string& title) {
    const std::string id = first(tolva);
    return !id.empty() && load(tolva, id, url, title) ? id : "";
  }

  // Ctrl+T, then the new tab loaded; its id, or "" when either failed.
  static std::string openLoaded(LiveTolva& tolva, const std::string& url, const std::string& title) {
    const std::size_t before = list(tolva).size();
    if (!tolva.hands.key("ctrl+t")) return "";
    nlohmann::json tabs;
    if (!tolva.until([&] {
          tabs = list(tolva);
          return tabs.is_array() && tabs.size() == before + 1;
        }, 30))
      return "";
    for (const auto& tab : tabs)
      if (tab["active"] == true) return load(tolva, tab["id"], url, title) ? tab["id"].get<std::string>() : "";
    return "";
  }

  // Where a person finds a pill of the strip, under the title row: pills of the widest kind side by side
  // from the leading room. The window's frame has a border of 5 and a title row of 49.
  struct Pill {
    int left, top, width, height;
    int middleX() const { return left + width / 2; }
    int middleY() const { return top + height / 2; }
  };
  static Pill pillAt(const Hands::Box& window, int index) {
    const double step = TabBarMetrics::widest + TabBarMetrics::spacing;
    const int border = 5, titleRow = 49;
    return Pill{window.x + border + static_cast<int>(TabBarMetrics::leading + index * step), window.y + titleRow,
                static_cast<int>(TabBarMetrics::widest), static_cast<int>(TabBarMetrics::height)};
  }

  // The shown page's frame in the window once the page is laid out at that size: a page that loaded before
  // its window hosted it is laid out again when it gets there, and what was measured before moves. Null
  // when that never comes.
  static nlohmann::json laidOutFrame(LiveTolva& tolva, const std::string& tab) {
    nlohmann::json frame;
    const bool settled = tolva.until([&] {
      nlohmann::json seen = tolva.ask({{"do", "probe"}}, 10);
      if (!seen.is_object()) return false;
      frame = seen["pageFrame"];
      if (!frame.is_array() || frame.size() != 4) return false;
      const double zoom = seen["pageZoom"].is_number() ? seen["pageZoom"].get<double>() : 1.0;
      nlohmann::json size = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", "[innerWidth, innerHeight]"}}, 10)["value"];
      return size.is_array() && size.size() == 2 && size[0].is_number() && size[1].is_number() &&
             std::abs(size[0].get<double>() * zoom - frame[2].get<double>()) <= 1 &&
             std::abs(size[1].get<double>() * zoom - frame[3].get<double>()) <= 1;
    }, 30);
    return settled ? frame : nlohmann::json();
  }

  // Clicks the middle of an element of the shown page (by its id), with the real pointer.
  static bool clickElement(LiveTolva& tolva, const std::string& tab, const std::string& element, int button = 1) {
    nlohmann::json page = laidOutFrame(tolva, tab);
    nlohmann::json r = tolva.ask({{"do", "eval"}, {"id", tab},
                                  {"js", "(() => { const r = document.getElementById('" + element +
                                             "').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()"}},
                                 10)["value"];
    if (!page.is_array() || !r.is_array() || r.size() != 4) return false;
    nlohmann::json frame = {page[0].get<int>() + std::lround(r[0].get<double>()),
                            page[1].get<int>() + std::lround(r[1].get<double>()), std::lround(r[2].get<double>()),
                            std::lround(r[3].get<double>())};
    return tolva.clickIn(frame, 0.5, 0.5, button);
  }
  // Whether the program still runs and answers.
  static bool answers(LiveTolva& tolva) { return tolva.run.alive() && list(tolva).is_array(); }
};

}  // namespace tolva::test
