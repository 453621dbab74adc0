#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _GdkTexture GdkTexture;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

class Bench;

// Pictures of the browser's own windows: a widget rendered through its window's renderer into a
// texture, web views filled in from WebKit snapshots, written as PNG. And the "picture" command.
struct BenchPicture {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void picture(Bench&, const nlohmann::json& request, const Reply& reply);
  // The picture, drawn from the widgets as they are now.
  static void draw(Bench&, const nlohmann::json& request, const Reply& reply);

  // Writes the texture as PNG (mode 0600), atomically: a sibling temp file renamed over the path, or, when
  // `replace` is false, linked to it so a file already there is kept and the write fails. The error's
  // description on failure. The path's folder must exist.
  static std::optional<std::string> writePNG(GdkTexture* texture, const std::string& path, bool replace = true);
  // Why a path a script gave cannot be written to, or nullopt: it must be absolute (the program's working
  // folder is no place a script can know) and hold no NUL, which would cut it short.
  static std::optional<std::string> refusedPath(const std::string& path);
  // The widget as its window's renderer draws it, at its allocated size; nullptr when nothing could
  // be drawn (no window, no size). Caller owns the texture.
  static GdkTexture* render(GtkWidget* widget);
  // A part of the widget (its own coordinates, origin top-left), drawn as `render` draws it; what lies
  // beyond the widget's edges is left clear.
  static GdkTexture* renderRegion(GtkWidget* widget, double x, double y, double width, double height);
  // The texture scaled to a width, keeping its proportions. Caller owns the result.
  static GdkTexture* scaled(GdkTexture* texture, double width);
  // The web views under a widget, depth first; a web view's own children are not searched.
  static std::vector<WebKitWebView*> webViews(GtkWidget* root);
  // The window-buttons report: [x, y] of close, minimise and maximise, those the window has.
  static nlohmann::json lightsReport(GtkWindow* window);
  // Whether the widget shows more than one colour.
  static bool blank(GdkTexture* texture);
};

}  // namespace tolva
