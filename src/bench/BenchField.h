#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _GtkWidget GtkWidget;

namespace tolva {

class Bench;

// The "field" command: types into the address field through the field's own text widget, part by part,
// timing each insertion and the moment the main loop next rests; with "go" it then submits as Return does.
struct BenchField {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void field(Bench&, const nlohmann::json& request, const Reply& reply);

  // What is inserted, in order: every character on its own when typing, else the whole text once.
  static std::vector<std::string> parts(const std::string& text, bool typeEach);
  // The address field's text widget under a widget, depth first; nullptr when there is none.
  static GtkWidget* findAddressField(GtkWidget* root);
};

}  // namespace tolva
