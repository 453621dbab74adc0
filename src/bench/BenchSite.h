#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tolva {

class Bench;

// Pictures of interface pieces a person normally brings up by hand, drawn afresh from the live browser
// in a window of their own off the screen: the site card of the current tab ("site") and the folded tab
// list as it shows when revealed ("fold").
struct BenchSite {
  using Reply = std::function<void(const nlohmann::json&)>;

  static constexpr double settle = 0.6;  // seconds the piece gets to lay out and draw
  static constexpr double foldWidth = 1100;
  static constexpr double sidebarFoldHeight = 500;
  static constexpr double stripFoldHeight = 120;

  static void site(Bench&, const nlohmann::json& request, const Reply& reply);
  static void fold(Bench&, const nlohmann::json& request, const Reply& reply);

  // A window of its own for one picture, moved off the visible screen once mapped (X11).
  static GtkWindow* pictureWindow(GtkWidget* child);
  // After `ms`: draws `ground`, writes it to `path`, replies ({"saved"} and, with `measured`, its pixels
  // and points) and takes the window down.
  static void pictureLater(Bench& bench, GtkWindow* window, GtkWidget* ground, std::string path, Reply reply,
                           unsigned ms = static_cast<unsigned>(settle * 1000), bool measured = true);
};

}  // namespace tolva
