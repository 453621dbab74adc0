#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace tolva {

class Bench;

// The state report ("probe") and the interface state command ("ui").
struct BenchState {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void probe(Bench&, const nlohmann::json& request, const Reply& reply);
  // The probe's answer, read off the widgets as they are now.
  static void report(Bench&, const nlohmann::json& request, const Reply& reply);
  static void ui(Bench&, const nlohmann::json& request, const Reply& reply);

  // "<Class> “<title>”", or nothing without a window.
  static std::optional<std::string> describeWindow(GtkWindow* window);
  static nlohmann::json windowRecord(GtkWindow* window, bool room);
  // Where the strip's selection highlight was last drawn, in the window's coordinates; null when none is.
  static nlohmann::json highlightFrame(GtkWidget* window);
  // A widget's type name without the toolkit's wrapper prefix.
  static std::string className(const char* typeName);
};

}  // namespace tolva
