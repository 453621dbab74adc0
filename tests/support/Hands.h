#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolva::test {

// Real input on one X display through XTest (xdotool): what a person's keyboard and mouse would send.
class Hands {
 public:
  explicit Hands(std::string display) : display_(std::move(display)) {}

  // A key chord in xdotool's names ("ctrl+w", "Return", "alt+Left").
  bool key(const std::string& chord);
  // Types the text key by key.
  bool type(const std::string& text);
  bool move(int x, int y);
  // Presses and releases a button (1 left, 2 middle, 3 right) where the pointer is, or at x,y.
  bool click(int button = 1);
  bool clickAt(int x, int y, int button = 1);
  // Presses at one point, moves there in steps and releases: a drag.
  bool drag(int fromX, int fromY, int toX, int toY, int steps = 12);

  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The place of the first visible top-level window whose title matches the pattern; the same window is
  // answered while it lives.
  std::optional<Box> window(const std::string& titlePattern);

  // Runs xdotool with these arguments on the display; its standard output, or nothing when it failed.
  std::optional<std::string> run(const std::vector<std::string>& arguments);

 private:
  std::string display_;
  std::map<std::string, std::string> found_;  // title pattern → the window found for it
};

}  // namespace tolva::test
