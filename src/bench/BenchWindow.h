#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _GtkWindow GtkWindow;

namespace tolva {

class Bench;

// The window commands. "resize" walks the main window to a new size in small steps; the toolkit sets
// the size, and the top-left corner stays where it is (under X11 nothing else moves it; Wayland gives
// a client no place of its own at all).
//
// "window" finds the main window in place, or reopens it through the menu bar's Window menu. "pages" puts
// every window of ours off the screens, which under X11 (no window manager to ask) means moving them
// beyond the screens' edges, and brings the main window back. "place" moves one tab of the current space.
struct BenchWindow {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void resize(Bench&, const nlohmann::json& request, const Reply& reply);
  static void window(Bench&, const nlohmann::json& request, const Reply& reply);
  static void pages(Bench&, const nlohmann::json& request, const Reply& reply);
  static void place(Bench&, const nlohmann::json& request, const Reply& reply);

  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // Whether a window's frame overlaps at least one of the screens; false without screens.
  static bool onAScreen(const Box& frame, const std::vector<Box>& screens);
  // The tab whose identity starts with exactly this short id (8 lower-case characters, no folding).
  static std::optional<std::string> tabByShortID(const std::string& shortID, const std::vector<std::string>& ids);
  // The "a window would have shown: " list: ["A", "B"].
  static std::string kindsList(const std::vector<std::string>& kinds);

  // Every top-level window of ours, dialogs and little windows included, in the toolkit's order.
  static std::vector<GtkWindow*> toplevels();

  // "steps" as the command reads it: 12 unless a whole number, and at least 1.
  static long readSteps(const nlohmann::json& request);
  // The sizes the walk sets, from the first step to the last (which is the target itself).
  static std::vector<std::pair<int, int>> walk(std::pair<int, int> from, std::pair<double, double> to, long steps);
};

}  // namespace tolva
