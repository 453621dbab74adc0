#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The key commands: "press" sends one key press through the window's whole road (shortcuts first),
// "key" types a text into one tab's page key by key, "keyeq" offers a Control chord to the browser's key
// handler and, when it lets the chord go, to the current page. The keys reach X through XTest.
struct BenchKeys {
  using Reply = std::function<void(const nlohmann::json&)>;

  // What a "press" request asks for, once its keys are checked.
  struct Press {
    int code = 0;
    std::string chars;
    bool command = false, shift = false, control = false, option = false, repeat = false;
  };

  static void press(Bench&, const nlohmann::json& request, const Reply& reply);
  static void key(Bench&, const nlohmann::json& request, const Reply& reply);
  static void keyeq(Bench&, const nlohmann::json& request, const Reply& reply);

  // What a "keyeq" request asks for: the characters, the key code and whether Shift joins the Command.
  struct Equivalent {
    std::string chars;
    int code = 0;
    bool shift = false;
  };
  // None when "chars" is not a text or "code" is not a key code.
  static std::optional<Equivalent> readEquivalent(const nlohmann::json& request);

  // The request read as a press, or the refusal's sentence.
  static std::variant<Press, std::string> readPress(const nlohmann::json& request);
  // A whole number from 0 to 65535 under this key; a fraction, a text or anything else is none.
  static std::optional<int> keyCode(const nlohmann::json& request, const char* key);
  // The key code a typed character gets: the letter keys' codes, and the space bar's for every other one.
  static std::uint16_t keyCodeFor(const std::string& character);
  // The text cut into what a reader sees as characters (an emoji or a letter with its marks is one).
  static std::vector<std::string> characters(const std::string& text);
};

}  // namespace tolva
