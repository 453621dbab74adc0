#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;

namespace tolva {

class Bench;

// The page reading commands: "text", "eval" and "shot".
struct BenchPages {
  using Reply = std::function<void(const nlohmann::json&)>;
  // A script's outcome: its value as JSON, or the error's description.
  using Outcome = std::function<void(std::optional<nlohmann::json> value, const std::string& error)>;

  static constexpr std::size_t textLimit = 120'000;
  static constexpr const char* programWorld = "Tolva";

  static void text(Bench&, const nlohmann::json& request, const Reply& reply);
  static void eval(Bench&, const nlohmann::json& request, const Reply& reply);
  // Shows a page's text as if it came from `base` (test runs only): a site's page without its server.
  static void html(Bench&, const nlohmann::json& request, const Reply& reply);
  static void shot(Bench&, const nlohmann::json& request, const Reply& reply);

  // Runs a script in the page's main frame, in the named world (nullptr: the page's own).
  static void run(WebKitWebView* page, const std::string& script, const char* world, Outcome outcome);
  // A value WebKit handed back as something a JSON writer accepts: JSON where it converts, else its text.
  static nlohmann::json jsonSafe(JSCValue* value);
  // Cuts a UTF-8 text to its first `limit` characters; true when something was cut.
  static bool cut(std::string& text, std::size_t limit);
};

}  // namespace tolva
