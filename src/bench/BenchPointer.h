#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

typedef struct _GtkWidget GtkWidget;

namespace tolva {

class Bench;

// The pointer command "hit": what lies under a point of the main window, and on request a real middle
// or double click there through XTest.
struct BenchPointer {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void hit(Bench&, const nlohmann::json& request, const Reply& reply);

  // The widget under the point whose own handling takes the middle button: the topmost such widget whose
  // bounds hold the point, searched depth first from the last child back; none when nothing does.
  static GtkWidget* middleCatcher(GtkWidget* root, double x, double y);
  // A widget's type name without the toolkit's prefix, cut to 60 characters; "" for none.
  static std::string viewName(GtkWidget* widget);
};

}  // namespace tolva
