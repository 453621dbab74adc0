#include "bench/BenchState.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <functional>
#include <cstdlib>

#include "bench/AfterPaint.h"
#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPicture.h"
#include "bench/BenchRoom.h"
#include "bench/BenchWindow.h"
#include "core/JsonText.h"

#include <gdk/x11/gdkx.h>

using nlohmann::json;

namespace tolva {

namespace {

using Flag = BenchHost::Flag;

bool flag(const BenchHost& host, Flag which) { return host.flag(which).value_or(false); }


// The feature WebKit names for rendering pages near 60 frames a second, looked up once.
WebKitFeature* near60Feature() {
  static WebKitFeature* feature = [] {
    WebKitFeature* found = nullptr;
    WebKitFeatureList* list = webkit_settings_get_all_features();
    for (gsize i = 0; list && i < webkit_feature_list_get_length(list); ++i) {
      WebKitFeature* candidate = webkit_feature_list_get(list, i);
      const char* id = webkit_feature_get_identifier(candidate);
      if (id && (g_str_equal(id, "PreferPageRenderingUpdatesNear60FPS") ||
                 g_str_equal(id, "PreferPageRenderingUpdatesNear60FPSEnabled"))) {
        found = webkit_feature_ref(candidate);
        break;
      }
    }
    return found;
  }();
  return feature;
}

// The container of the window's buttons: the toolkit's own, or the row the program draws itself.
GtkWidget* windowControls(GtkWidget* widget) {
  if (GTK_IS_WINDOW_CONTROLS(widget) && !gtk_window_controls_get_empty(GTK_WINDOW_CONTROLS(widget))) return widget;
  if (gtk_widget_has_css_class(widget, "tolva-lights")) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = windowControls(child)) return found;
  return nullptr;
}

// All label texts inside a widget, one a line.
std::string textOf(GtkWidget* widget) {
  std::string out;
  if (GTK_IS_LABEL(widget)) out = gtk_label_get_text(GTK_LABEL(widget));
  // A text drawn by the widget itself (a tab's title) names itself in its object data.
  else if (auto* drawn = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "tolva-text"))) out = drawn;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    std::string inner = textOf(child);
    if (inner.empty()) continue;
    if (!out.empty()) out += "\n";
    out += inner;
  }
  return out;
}

GtkWidget* withClass(GtkWidget* widget, const char* css) {
  if (gtk_widget_has_css_class(widget, css)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = withClass(child, css)) return found;
  return nullptr;
}

std::string editableText(GtkWidget* widget) {
  if (!widget || !GTK_IS_EDITABLE(widget)) return "";
  const char* text = gtk_editable_get_text(GTK_EDITABLE(widget));
  return text ? text : "";
}

void collectClass(GtkWidget* widget, const char* css, std::vector<GtkWidget*>& out) {
  if (gtk_widget_has_css_class(widget, css)) out.push_back(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    collectClass(child, css, out);
}

// The keys of the offer rows shown under the address field, top to bottom.
json offerKeys(GtkWidget* root) {
  json out = json::array();
  std::vector<GtkWidget*> rows;
  collectClass(root, "tolva-offer", rows);
  for (GtkWidget* row : rows) {
    if (!gtk_widget_is_drawable(row)) continue;
    GtkWidget* key = withClass(row, "tolva-offer-key");
    out.push_back(key && GTK_IS_LABEL(key) ? gtk_label_get_text(GTK_LABEL(key)) : "");
  }
  return out;
}

json frameIn(GtkWidget* widget, GtkWidget* window) {
  graphene_rect_t r;
  if (!gtk_widget_compute_bounds(widget, window, &r)) return nullptr;
  return {std::lround(r.origin.x), std::lround(r.origin.y), std::lround(r.size.width), std::lround(r.size.height)};
}

// The shown buttons inside the shown boxes of a style class, with their text and place in the window: where
// a person would click.
void buttonsIn(GtkWidget* widget, const char* boxClass, bool inside, GtkWidget* window, json& out) {
  if (!gtk_widget_get_mapped(widget)) return;
  inside = inside || gtk_widget_has_css_class(widget, boxClass);
  if (inside && GTK_IS_BUTTON(widget)) {
    out.push_back({{"text", textOf(widget)}, {"frame", frameIn(widget, window)}});
    return;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    buttonsIn(child, boxClass, inside, window, out);
}

// The buttons and text fields of the passwords panel as drawn, with their style classes: which of the
// app's own controls a person sees there.
void passwordsControls(GtkWidget* widget, GtkWidget* window, json& buttons, json& fields) {
  if (!gtk_widget_get_mapped(widget)) return;
  const bool button = GTK_IS_BUTTON(widget), field = GTK_IS_ENTRY(widget) || GTK_IS_PASSWORD_ENTRY(widget);
  if (button || field) {
    json classes = json::array();
    char** names = gtk_widget_get_css_classes(widget);
    for (char** n = names; n && *n; ++n) classes.push_back(*n);
    g_strfreev(names);
    if (button) {
      buttons.push_back({{"text", textOf(widget)}, {"frame", frameIn(widget, window)}, {"classes", classes},
                         {"enabled", static_cast<bool>(gtk_widget_is_sensitive(widget))}});
      return;
    }
    const char* placeholder = nullptr;
    g_object_get(widget, "placeholder-text", &placeholder, nullptr);
    fields.push_back({{"placeholder", placeholder ? placeholder : ""}, {"frame", frameIn(widget, window)},
                      {"classes", classes}});
    g_free(const_cast<char*>(placeholder));
    return;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    passwordsControls(child, window, buttons, fields);
}

// How many times the display's clipboard changed since the automation first looked: a copy has landed
// once it grows.
int clipboardChanges(GtkWidget* window) {
  static int changes = 0;
  static bool watching = false;
  if (!watching) {
    watching = true;
    g_signal_connect(gtk_widget_get_clipboard(window), "changed", G_CALLBACK(+[](GdkClipboard*, gpointer) { ++changes; }),
                     nullptr);
  }
  return changes;
}

void collectLabels(GtkWidget* widget, json& out) {
  if (!gtk_widget_is_drawable(widget)) return;
  if (GTK_IS_LABEL(widget)) out.push_back(gtk_label_get_text(GTK_LABEL(widget)));
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    collectLabels(child, out);
}

// The same labels with where each is drawn in the window: a picture shows how they read there.
void collectLabelFrames(GtkWidget* widget, GtkWidget* window, json& out) {
  if (!gtk_widget_is_drawable(widget)) return;
  if (GTK_IS_LABEL(widget))
    out.push_back({{"text", gtk_label_get_text(GTK_LABEL(widget))}, {"frame", frameIn(widget, window)}});
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    collectLabelFrames(child, window, out);
}

// The keyboard focus of the main window: its kind, its text when it takes text, and the style classes of it
// and the widgets around it (which panel or field it sits in).
json focusReport(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  if (!focus) return nullptr;
  json classes = json::array();
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w)) {
    char** names = gtk_widget_get_css_classes(w);
    for (char** n = names; n && *n; ++n) classes.push_back(*n);
    g_strfreev(names);
  }
  return {{"kind", BenchState::className(G_OBJECT_TYPE_NAME(focus))}, {"text", editableText(focus)},
          {"classes", classes}};
}

// Where a widget of a native surface of its own (a popover) lies in the main window's coordinates, read off
// the X server: a popover is a separate surface, so its place is not in the widget tree's transforms.
json frameAcrossSurfaces(GtkWidget* widget, GtkWidget* window) {
  GtkNative* native = gtk_widget_get_native(widget);
  GtkNative* home = GTK_NATIVE(window);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  GdkSurface* homeSurface = gtk_native_get_surface(home);
  graphene_rect_t r;
  if (!surface || !homeSurface || !GDK_IS_X11_SURFACE(surface) || !GDK_IS_X11_SURFACE(homeSurface) ||
      !gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &r))
    return nullptr;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), gdk_x11_surface_get_xid(homeSurface), 0, 0, &x,
                        &y, &child);
  double nativeX = 0, nativeY = 0, homeX = 0, homeY = 0;
  gtk_native_get_surface_transform(native, &nativeX, &nativeY);
  gtk_native_get_surface_transform(home, &homeX, &homeY);
  return {std::lround(x + nativeX - homeX + r.origin.x), std::lround(y + nativeY - homeY + r.origin.y),
          std::lround(r.size.width), std::lround(r.size.height)};
}

// The settings panel as drawn: whether it is up (and laid out), the page its marked chip names, and each row with its
// title, detail and control (a switch's state, a choice's segments, a menu's shown value and its open items),
// with the places a person clicks.
json settingsReport(GtkWidget* main) {
  json out = {{"open", false}, {"page", nullptr}, {"chips", json::array()}, {"rows", json::array()},
              {"menu", json::array()}};
  GtkWidget* panel = withClass(main, "settings-panel");
  if (!panel || !gtk_widget_is_drawable(panel)) return out;
  out["open"] = true;
  out["frame"] = frameIn(panel, main);
  std::vector<GtkWidget*> chips;
  collectClass(panel, "settings-chip", chips);
  for (GtkWidget* chip : chips) {
    const bool on = gtk_widget_has_css_class(chip, "on");
    if (on) out["page"] = gtk_widget_get_name(chip);
    out["chips"].push_back({{"page", gtk_widget_get_name(chip)}, {"text", textOf(chip)}, {"on", on},
                            {"frame", frameIn(chip, main)}});
  }
  std::vector<GtkWidget*> rows;
  collectClass(panel, "settings-row", rows);
  // A panel or row just put up is mapped at once but given its place only at the window's next layout;
  // until then its frames say nothing about where it will be drawn.
  bool laidOut = gtk_widget_get_width(panel) > 0 && gtk_widget_get_height(panel) > 0;
  for (GtkWidget* row : rows) {
    if (!gtk_widget_get_mapped(row)) continue;
    if (gtk_widget_get_width(row) <= 0 || gtk_widget_get_height(row) <= 0) laidOut = false;
    json item = {{"title", ""}, {"detail", ""}, {"control", "none"}, {"frame", frameIn(row, main)}};
    if (GtkWidget* title = withClass(row, "setting-line-title"); title && GTK_IS_LABEL(title))
      item["title"] = gtk_label_get_text(GTK_LABEL(title));
    if (GtkWidget* detail = withClass(row, "setting-line-detail"); detail && GTK_IS_LABEL(detail) &&
                                                                     gtk_widget_get_visible(detail))
      item["detail"] = gtk_label_get_text(GTK_LABEL(detail));
    if (GtkWidget* toggle = withClass(row, "control-switch")) {
      item["control"] = "switch";
      item["on"] = static_cast<bool>(gtk_widget_has_css_class(toggle, "on"));
      item["controlFrame"] = frameIn(toggle, main);
    } else if (GtkWidget* choice = withClass(row, "control-segmented")) {
      item["control"] = "choice";
      std::vector<GtkWidget*> segments;
      collectClass(choice, "control-segment", segments);
      json options = json::array();
      for (GtkWidget* segment : segments)
        options.push_back({{"text", textOf(segment)}, {"chosen", static_cast<bool>(gtk_widget_has_css_class(segment, "chosen"))},
                           {"frame", frameIn(segment, main)}});
      item["options"] = options;
      item["controlFrame"] = frameIn(choice, main);
    } else if (GtkWidget* menu = withClass(row, "settings-menu")) {
      item["control"] = "menu";
      item["value"] = GTK_IS_MENU_BUTTON(menu) && gtk_menu_button_get_label(GTK_MENU_BUTTON(menu))
                          ? gtk_menu_button_get_label(GTK_MENU_BUTTON(menu)) : "";
      item["controlFrame"] = frameIn(menu, main);
      // Whether its list is asked for (visible) and actually up (mapped): tells a lost click from a list
      // that did not come up.
      if (GtkPopover* list = GTK_IS_MENU_BUTTON(menu) ? gtk_menu_button_get_popover(GTK_MENU_BUTTON(menu)) : nullptr)
        item["list"] = {{"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(list)))},
                        {"mapped", static_cast<bool>(gtk_widget_get_mapped(GTK_WIDGET(list)))},
                        {"timesUp", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(list), "tolva-times-up"))}};
    } else if (GtkWidget* pill = withClass(row, "control-pill")) {
      item["control"] = "button";
      item["label"] = textOf(pill);
      item["controlFrame"] = frameIn(pill, main);
    }
    out["rows"].push_back(item);
  }
  // The extensions page's list: each installed extension's row with its switch and the actions the
  // pointer over it shows.
  out["extensions"] = json::array();
  std::vector<GtkWidget*> extensionRows;
  collectClass(panel, "extension-row", extensionRows);
  for (GtkWidget* row : extensionRows) {
    if (!gtk_widget_get_mapped(row)) continue;
    json item = {{"id", gtk_widget_get_name(row)}, {"frame", frameIn(row, main)}, {"actions", json::array()}};
    if (GtkWidget* name = withClass(row, "extension-name"); name && GTK_IS_LABEL(name))
      item["name"] = gtk_label_get_text(GTK_LABEL(name));
    if (GtkWidget* status = withClass(row, "extension-status"); status && GTK_IS_LABEL(status))
      item["status"] = gtk_label_get_text(GTK_LABEL(status));
    if (GtkWidget* toggle = withClass(row, "control-switch")) {
      item["on"] = static_cast<bool>(gtk_widget_has_css_class(toggle, "on"));
      item["switchFrame"] = frameIn(toggle, main);
    }
    std::vector<GtkWidget*> actions;
    collectClass(row, "extension-action", actions);
    for (GtkWidget* action : actions)
      if (gtk_widget_get_mapped(action) && gtk_widget_get_width(action) > 0)
        item["actions"].push_back({{"text", textOf(action)}, {"frame", frameIn(action, main)}});
    out["extensions"].push_back(item);
  }
  // Why the last folder was refused, under the folder loader, and its "Dismiss".
  if (GtkWidget* refusal = withClass(panel, "extensions-refusal"); refusal && gtk_widget_get_mapped(refusal)) {
    GtkWidget* title = withClass(refusal, "extensions-refusal-title");
    GtkWidget* reason = withClass(refusal, "extensions-refusal-reason");
    GtkWidget* dismiss = withClass(refusal, "extensions-refusal-dismiss");
    out["folderRefusal"] = {{"title", title ? textOf(title) : ""},
                            {"reason", reason ? textOf(reason) : ""},
                            {"frame", frameIn(refusal, main)},
                            {"reasonFrame", reason ? frameIn(reason, main) : json(nullptr)},
                            {"dismissFrame", dismiss ? frameIn(dismiss, main) : json(nullptr)}};
  } else {
    out["folderRefusal"] = nullptr;
  }
  // The store link field and what stands beside it: "Add", or the ring while a store install runs.
  if (GtkWidget* link = withClass(panel, "extensions-link"); link && gtk_widget_get_mapped(link)) {
    out["storeLink"] = {{"text", gtk_editable_get_text(GTK_EDITABLE(link))}, {"frame", frameIn(link, main)}};
    GtkWidget* add = withClass(panel, "extensions-add");
    out["storeAdd"] = add && gtk_widget_get_mapped(add) ? json{{"sensitive", static_cast<bool>(gtk_widget_is_sensitive(add))},
                                                                {"frame", frameIn(add, main)}}
                                                          : json(nullptr);
  }
  if (GtkWidget* field = withClass(panel, "settings-template"); field && gtk_widget_get_mapped(field))
    out["template"] = {{"text", gtk_editable_get_text(GTK_EDITABLE(field))}, {"frame", frameIn(field, main)}};
  std::vector<GtkWidget*> items;
  collectClass(panel, "settings-menu-item", items);
  for (GtkWidget* entry : items)
    if (gtk_widget_get_mapped(entry))
      out["menu"].push_back({{"text", textOf(entry)}, {"frame", frameAcrossSurfaces(entry, main)}});
  out["laidOut"] = laidOut;
  return out;
}

GtkWidget* webViewIn(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = webViewIn(child)) return found;
  return nullptr;
}

GtkWidget* popoverMenuBar(GtkWidget* widget) {
  if (GTK_IS_POPOVER_MENU_BAR(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = popoverMenuBar(child)) return found;
  return nullptr;
}

// The mapped items (buttons) of an open menu with their labels, top to bottom, in window coordinates;
// "hovered" is the toolkit's own record that the pointer is over one.
void menuItems(GtkWidget* widget, GtkWidget* window, json& out) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (g_str_equal(G_OBJECT_TYPE_NAME(widget), "GtkModelButton")) {
    gchar* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    out.push_back({{"text", text ? text : ""},
                   {"sensitive", static_cast<bool>(gtk_widget_is_sensitive(widget))},
                   {"hovered", (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT) != 0},
                   {"frame", frameAcrossSurfaces(widget, window)}});
    g_free(text);
    // A nested submenu hangs from its item: its items follow the item's while it is open.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
      if (GTK_IS_POPOVER(child)) menuItems(child, window, out);
    return;
  }
  // A page line with its site's icon: the title, and whether the icon is drawn beside it.
  if (gtk_widget_has_css_class(widget, "tolva-menu-line")) {
    GtkWidget* label = withClass(widget, "tolva-menu-line-title");
    GtkWidget* image = withClass(widget, "tolva-menu-line-icon");
    const bool icon = image && gtk_widget_get_mapped(image) && gtk_image_get_paintable(GTK_IMAGE(image)) &&
                      gtk_widget_get_width(image) > 0;
    out.push_back({{"text", label ? gtk_label_get_text(GTK_LABEL(label)) : ""},
                   {"sensitive", static_cast<bool>(gtk_widget_is_sensitive(widget))},
                   {"hovered", (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT) != 0},
                   {"focused", static_cast<bool>(gtk_widget_has_focus(widget))},
                   {"icon", icon},
                   {"iconFrame", image ? frameAcrossSurfaces(image, window) : json(nullptr)},
                   {"frame", frameAcrossSurfaces(widget, window)}});
    return;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    menuItems(child, window, out);
}

// A menu while it is up, found by what it hangs from, with its items; else null.
json openMenuReport(GtkWidget* widget, GtkWidget* window, bool (*hangsFrom)(GtkWidget*)) {
  if (!gtk_widget_get_mapped(widget)) return nullptr;
  if (GTK_IS_POPOVER_MENU(widget) && hangsFrom(gtk_widget_get_parent(widget))) {
    json items = json::array();
    menuItems(widget, window, items);
    return {{"items", items}, {"frame", frameAcrossSurfaces(widget, window)}};
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (json found = openMenuReport(child, window, hangsFrom); !found.is_null()) return found;
  return nullptr;
}

// The page's context menu (the engine parents it to the web view).
bool pageMenuParent(GtkWidget* parent) { return WEBKIT_IS_WEB_VIEW(parent); }
// The space menu, hung from the space dot.
bool spaceMenuParent(GtkWidget* parent) { return parent && gtk_widget_has_css_class(parent, "tolva-dot"); }

// The menu bar's titles where a person clicks them, and the items of the menu that is open, if any.
json menuBarReport(GtkWidget* window) {
  json titles = json::array(), open = nullptr;
  GtkWidget* bar = popoverMenuBar(window);
  GtkWidget* first = bar ? gtk_widget_get_first_child(bar) : nullptr;
  for (GtkWidget* item = first; item; item = gtk_widget_get_next_sibling(item)) {
    std::string title;
    GtkWidget* popover = nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(item); child; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_LABEL(child)) title = gtk_label_get_text(GTK_LABEL(child));
      if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) popover = child;
    }
    if (popover) {
      json items = json::array();
      menuItems(popover, window, items);
      open = {{"title", title},
              {"hovered", (gtk_widget_get_state_flags(popover) & GTK_STATE_FLAG_PRELIGHT) != 0},
              {"items", items}};
    }
    titles.push_back({{"title", title}, {"frame", frameIn(item, window)}});
  }
  return {{"titles", titles}, {"open", open}};
}

}  // namespace

std::string BenchState::className(const char* typeName) {
  std::string name = typeName ? typeName : "";
  if (name.rfind("gtkmm__", 0) == 0) name = name.substr(7);
  return name;
}

std::optional<std::string> BenchState::describeWindow(GtkWindow* window) {
  if (!window) return std::nullopt;
  const char* title = gtk_window_get_title(window);
  return className(G_OBJECT_TYPE_NAME(window)) + " “" + (title ? title : "") + "”";
}

json BenchState::windowRecord(GtkWindow* window, bool room) {
  const char* title = gtk_window_get_title(window);
  int x = 0, y = 0, number = 0;
  int width = gtk_widget_get_width(GTK_WIDGET(window)), height = gtk_widget_get_height(GTK_WIDGET(window));
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface && GDK_IS_X11_SURFACE(surface) && gtk_widget_get_realized(GTK_WIDGET(window))) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    Window child = 0;
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    number = static_cast<int>(xid);
  }
  // The drawn window, where its own coordinates (every other frame the probe reports, and "lights") start:
  // its X window holds a margin for the shadow around it, not always as wide on every side.
  double insetX = 0, insetY = 0;
  if (surface) gtk_native_get_surface_transform(GTK_NATIVE(window), &insetX, &insetY);
  GtkWindow* parent = gtk_window_get_transient_for(window);
  json record = {{"kind", className(G_OBJECT_TYPE_NAME(window))},
          {"title", title ? title : ""},
          {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)))},
          {"level", room ? -1 : 0},
          {"frame", {x + static_cast<int>(std::lround(insetX)), y + static_cast<int>(std::lround(insetY)), width, height}},
          {"number", number},
          // The window it stands over (a question over the browser's window), by kind; "" for none.
          {"over", parent ? className(G_OBJECT_TYPE_NAME(parent)) : ""}};
  // A dialog's buttons by their words (a file dialog's accept button says what choosing does).
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (GTK_IS_DIALOG(window)) {
    json buttons = json::array();
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
      if (GTK_IS_BUTTON(widget) && gtk_widget_get_visible(widget)) {
        if (std::string words = textOf(widget); !words.empty()) buttons.push_back(words);
        return;
      }
      for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        walk(child);
    };
    walk(GTK_WIDGET(window));
    record["buttons"] = buttons;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return record;
}

// Counts the surface's layouts from the first time it is asked.
static long long layoutsOf(GdkSurface* surface) {
  auto* count = static_cast<long long*>(g_object_get_data(G_OBJECT(surface), "tolva-layouts"));
  if (!count) {
    count = new long long(0);
    g_object_set_data_full(G_OBJECT(surface), "tolva-layouts", count,
                           [](gpointer data) { delete static_cast<long long*>(data); });
    g_signal_connect(surface, "layout", G_CALLBACK(+[](GdkSurface*, int, int, long long* n) { ++*n; }), count);
  }
  return *count;
}

json BenchState::highlightFrame(GtkWidget* window) {
  GtkWidget* glow = withClass(window, "tolva-glow");
  GtkWidget* row = glow ? gtk_widget_get_parent(glow) : nullptr;
  auto* drawn = glow ? static_cast<double*>(g_object_get_data(G_OBJECT(glow), "tolva-highlight-drawn")) : nullptr;
  if (!row || !drawn || drawn[2] <= 0 || !gtk_widget_is_drawable(row)) return nullptr;
  graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(drawn[0]), static_cast<float>(drawn[1])), to;
  if (!gtk_widget_compute_point(row, window, &from, &to)) return nullptr;
  return {std::lround(to.x), std::lround(to.y), std::lround(drawn[2]), std::lround(drawn[3])};
}

void BenchState::probe(Bench& bench, const json& request, const Reply& reply) {
  // Read once the window has laid out and painted: a widget just added has its place only then.
  GtkWindow* main = bench.host()->mainWindow();
  afterNextPaint(main ? GTK_WIDGET(main) : nullptr, [&bench, request, reply, alive = bench.token()] {
    if (!alive.expired()) report(bench, request, reply);
  });
}

void BenchState::report(Bench& bench, const json& request, const Reply& reply) {
  const BenchHost& host = *bench.host();
  GtkWindow* roomWindow = bench.hasRoom() ? bench.room().window() : nullptr;
  GtkWindow* key = nullptr;
  GtkWindow* modal = nullptr;
  json windows = json::array();
  for (GtkWindow* window : BenchWindow::toplevels()) {
    windows.push_back(windowRecord(window, window == roomWindow));
    if (gtk_window_is_active(window)) key = window;
    if (gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window))) modal = window;
  }

  json inspector = json::array(), near60 = json::array();
  for (const auto& id : host.tabs()) {
    WebKitWebView* page = host.builtPage(id);
    if (!page) continue;
    WebKitSettings* settings = webkit_web_view_get_settings(page);
    if (!settings) continue;
    inspector.push_back(static_cast<bool>(webkit_settings_get_enable_developer_extras(settings)));
    if (WebKitFeature* feature = near60Feature())
      near60.push_back(static_cast<bool>(webkit_settings_get_feature_enabled(settings, feature)));
  }

  // The engine's own answer for the current tab: its inspector has a page of its own only while it is up.
  bool inspectorShown = false;
  if (auto active = host.activeTab())
    if (WebKitWebView* page = host.builtPage(*active))
      if (WebKitWebInspector* inspector = webkit_web_view_get_inspector(page))
        inspectorShown = webkit_web_inspector_get_web_view(inspector) != nullptr;

  const std::string look = host.look();
  json out = {
      {"settings", flag(host, Flag::settingsShown)},
      {"welcome", flag(host, Flag::welcoming)},
      {"passwords", flag(host, Flag::passwordsShown)},
      {"history", flag(host, Flag::historyShown)},
      {"downloads", flag(host, Flag::downloadsShown)},
      {"bookmarks", flag(host, Flag::bookmarking)},
      {"field", flag(host, Flag::editing)},
      {"suggesting", flag(host, Flag::suggesting)},
      {"offering", flag(host, Flag::offering)},
      {"modal", describeWindow(modal).value_or("")},
      {"look", look},
      {"appearance", look == "light" || look == "dark" ? look : "system"},
      {"key", describeWindow(key).value_or("")},
      {"windows", windows},
      {"keysQuieted", host.keysQuieted()},
      {"inspector", inspector},
      {"inspectorShown", inspectorShown},
      {"prefersNear60FPS", near60},
      {"peek", host.peekAddress()},
      {"folded", flag(host, Flag::folded)},
      {"peeking", flag(host, Flag::peeking)},
      {"sideHides", flag(host, Flag::sideHides)},
      {"lightsHidden", false},
      {"siteCard", flag(host, Flag::siteCard)},
      {"passkeyAccess", host.passkeyAccess()},
      {"passkeyAsks", host.passkeyAsks()},
      {"toast", nullptr},
      {"toastText", ""},
  };
  // The texts of a window over the main one (a sheet or the certificate view), when asked.
  if (modal && Bench::boolean(request, "labels").value_or(false)) {
    json labels = json::array();
    collectLabels(GTK_WIDGET(modal), labels);
    out["modalLabels"] = labels;
  }
  json update = JsonText::parse(host.updater());
  out["updater"] = update.is_object() ? update : json::object();
  json last = JsonText::parse(host.passkeyLast());
  out["passkeyLast"] = last.is_object() ? last : json::object();
  json notices = JsonText::parse(host.notificationsPosted());
  out["notificationsPosted"] = notices.is_array() ? notices : json::array();

  if (GtkWindow* main = host.mainWindow()) {
    out["focus"] = focusReport(main);
    out["clipboardChanges"] = clipboardChanges(GTK_WIDGET(main));
    // What the address field's text box holds as drawn, and whether it has the keyboard.
    GtkWidget* field = withClass(GTK_WIDGET(main), "tolva-address-field");
    if (field)
      out["address"] = {{"text", editableText(field)},
                        {"focused", gtk_root_get_focus(GTK_ROOT(main)) == field},
                        {"placeholder", gtk_text_get_placeholder_text(GTK_TEXT(field))
                                            ? gtk_text_get_placeholder_text(GTK_TEXT(field)) : ""},
                        {"shown", static_cast<bool>(gtk_widget_is_drawable(field))},
                        {"offers", offerKeys(GTK_WIDGET(main))}};
    // The capsule around the field, in window points (as the picture command draws the window).
    graphene_rect_t r;
    GtkWidget* capsule = field ? gtk_widget_get_parent(field) : nullptr;
    if (capsule && gtk_widget_compute_bounds(capsule, GTK_WIDGET(main), &r))
      out["address"]["capsule"] = {static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                                   static_cast<int>(r.size.width), static_cast<int>(r.size.height)};
    // Every label drawn in the window, when asked: which texts a person sees.
    if (Bench::boolean(request, "labels").value_or(false)) {
      json labels = json::array();
      collectLabels(GTK_WIDGET(main), labels);
      out["labels"] = labels;
    }
    // Every site tile drawn in the window, when asked: the letter it shows ("" for an icon) and the texts of
    // the row it stands in.
    if (Bench::boolean(request, "marks").value_or(false)) {
      std::vector<GtkWidget*> tiles;
      collectClass(GTK_WIDGET(main), "mark", tiles);
      json marks = json::array();
      for (GtkWidget* tile : tiles) {
        if (!gtk_widget_is_drawable(tile)) continue;
        const auto* letter = static_cast<const char*>(g_object_get_data(G_OBJECT(tile), "tolva-letter"));
        GtkWidget* row = gtk_widget_get_parent(tile);
        marks.push_back({{"letter", letter ? letter : ""}, {"row", row ? textOf(row) : ""}});
      }
      out["marks"] = marks;
    }
    if (Bench::boolean(request, "labelFrames").value_or(false)) {
      json frames = json::array();
      collectLabelFrames(GTK_WIDGET(main), GTK_WIDGET(main), frames);
      out["labelFrames"] = frames;
    }
    out["menuBar"] = menuBarReport(GTK_WIDGET(main));
    out["pageMenu"] = openMenuReport(GTK_WIDGET(main), GTK_WIDGET(main), pageMenuParent);
    out["spaceMenu"] = openMenuReport(GTK_WIDGET(main), GTK_WIDGET(main), spaceMenuParent);
    // The hovered link's bubble: its text, whether it is out, and where it lies.
    if (GtkWidget* bubble = withClass(GTK_WIDGET(main), "link-bubble"); bubble && GTK_IS_LABEL(bubble)) {
      GtkWidget* place = gtk_widget_get_parent(bubble);
      const bool out_ = GTK_IS_REVEALER(place) && gtk_revealer_get_reveal_child(GTK_REVEALER(place)) &&
                        gtk_widget_get_mapped(bubble);
      out["linkBubble"] = {{"text", gtk_label_get_text(GTK_LABEL(bubble))}, {"shown", out_},
                           {"frame", frameIn(place, GTK_WIDGET(main))}};
    }
    // Whether the find bar is on screen, read off the window.
    if (GtkWidget* find = withClass(GTK_WIDGET(main), "find-bar")) {
      out["findBar"] = static_cast<bool>(gtk_widget_is_drawable(find));
      out["findBarFrame"] = frameIn(find, GTK_WIDGET(main));
    }
    out["lights"] = BenchPicture::lightsReport(main);
    if (GtkWidget* controls = windowControls(GTK_WIDGET(main))) out["lightsHidden"] = !gtk_widget_get_mapped(controls);
    // What the toast shows now, read off the window: its revealer decides whether it is out.
    if (GtkWidget* label = withClass(GTK_WIDGET(main), "tolva-toast"); label && GTK_IS_LABEL(label)) {
      GtkWidget* revealer = gtk_widget_get_parent(label);
      bool shown = GTK_IS_REVEALER(revealer) && gtk_revealer_get_reveal_child(GTK_REVEALER(revealer));
      out["toast"] = shown ? json(gtk_label_get_text(GTK_LABEL(label))) : json(nullptr);
      out["toastText"] = gtk_label_get_text(GTK_LABEL(label));  // the last text it showed
    }
    // The extensions' toolbar buttons as drawn (the extension's id, tooltip and badge), the menu button,
    // and the open extensions menu's rows and foot rows: where a person clicks.
    {
      json actions = json::array(), rows = json::array();
      std::vector<GtkWidget*> found;
      collectClass(GTK_WIDGET(main), "tolva-extension-button", found);
      for (GtkWidget* button : found) {
        if (!gtk_widget_get_mapped(button)) continue;
        GtkWidget* badge = withClass(button, "tolva-extension-badge");
        const char* tip = gtk_widget_get_tooltip_text(button);
        actions.push_back({{"id", gtk_widget_get_name(button)},
                           {"label", tip ? tip : ""},
                           {"badge", badge && gtk_widget_get_visible(badge) ? gtk_label_get_text(GTK_LABEL(badge)) : ""},
                           {"frame", frameIn(button, GTK_WIDGET(main))}});
      }
      found.clear();
      collectClass(GTK_WIDGET(main), "tolva-extension-row", found);
      collectClass(GTK_WIDGET(main), "tolva-extension-foot", found);
      for (GtkWidget* row : found) {
        if (!gtk_widget_get_mapped(row)) continue;
        GtkWidget* title = withClass(row, "tolva-extension-title");
        rows.push_back({{"id", gtk_widget_get_name(row)}, {"text", title ? textOf(title) : ""},
                        {"frame", frameAcrossSurfaces(row, GTK_WIDGET(main))}});
      }
      out["extensionButtons"] = actions;
      out["extensionMenu"] = rows;
      GtkWidget* door = withClass(GTK_WIDGET(main), "tolva-extensions-door");
      out["extensionsDoor"] = door && gtk_widget_get_mapped(door) ? frameIn(door, GTK_WIDGET(main)) : json(nullptr);
      // The open popup's page where it lies on the screen (the popup is a surface of its own).
      GtkWidget* popup = withClass(GTK_WIDGET(main), "tolva-extension-popup");
      GtkWidget* page = popup && gtk_widget_get_mapped(popup) ? webViewIn(popup) : nullptr;
      // Settled: past the measuring of its opening, it only follows its page's growing.
      // Waiting: its page is not there yet, and a spinner says so.
      GtkWidget* spinner = page ? withClass(popup, "tolva-popup-waiting") : nullptr;
      out["extensionPopup"] = page ? json{{"frame", frameAcrossSurfaces(page, GTK_WIDGET(main))},
                                          {"settled", gtk_widget_has_css_class(popup, "settled") != FALSE},
                                          {"waiting", spinner && gtk_widget_get_visible(spinner)}}
                                   : json(nullptr);
    }
    // The store's offer bar over the page: whether it is out, its sentence and its button as drawn.
    if (GtkWidget* bar = withClass(GTK_WIDGET(main), "tolva-store-offer")) {
      json buttons = json::array();
      buttonsIn(bar, "tolva-store-offer", false, GTK_WIDGET(main), buttons);
      GtkWidget* text = withClass(bar, "tolva-store-offer-text");
      out["storeOffer"] = {{"shown", GTK_IS_REVEALER(bar) && gtk_revealer_get_reveal_child(GTK_REVEALER(bar))},
                           {"text", text ? textOf(text) : ""},
                           {"buttons", buttons}};
    }
    json offer = json::array(), accounts = json::array();
    buttonsIn(GTK_WIDGET(main), "password-offer", false, GTK_WIDGET(main), offer);
    buttonsIn(GTK_WIDGET(main), "account-list", false, GTK_WIDGET(main), accounts);
    out["offerButtons"] = offer;
    // The import sections of the passwords and bookmarks panels: each button as drawn and whether it can
    // be pressed.
    json importButtons = json::array();
    {
      std::vector<GtkWidget*> found;
      collectClass(GTK_WIDGET(main), "password-import", found);
      collectClass(GTK_WIDGET(main), "bookmark-import", found);
      std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (!gtk_widget_get_mapped(w)) return;
        if (GTK_IS_BUTTON(w)) {
          importButtons.push_back({{"text", textOf(w)}, {"frame", frameIn(w, GTK_WIDGET(main))},
                                   {"enabled", static_cast<bool>(gtk_widget_is_sensitive(w))}});
          return;
        }
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
      };
      for (GtkWidget* box : found) walk(box);
    }
    out["importButtons"] = importButtons;
    // The downloads panel's buttons as drawn ("Show in Folder" and "Remove" only under the pointer).
    json downloads = json::array();
    buttonsIn(GTK_WIDGET(main), "downloads-panel", false, GTK_WIDGET(main), downloads);
    out["downloadButtons"] = downloads;
    // The passwords panel's buttons (an account's only under the pointer) and fields.
    {
      json buttons = json::array(), fields = json::array();
      if (GtkWidget* panel = withClass(GTK_WIDGET(main), "passwords-panel"))
        passwordsControls(panel, GTK_WIDGET(main), buttons, fields);
      out["passwordButtons"] = buttons;
      out["passwordFields"] = fields;
    }
    // The review of hidden elements and the link peek: the buttons a person clicks, as drawn.
    json hidden = json::array();
    buttonsIn(GTK_WIDGET(main), "hidden-panel", false, GTK_WIDGET(main), hidden);
    out["hiddenButtons"] = hidden;
    // The welcome sequence as drawn: which page shows, the buttons a person clicks and the texts read.
    out["welcomePanel"] = {{"shown", false}};
    if (GtkWidget* welcome = withClass(GTK_WIDGET(main), "welcome-panel"); welcome && gtk_widget_is_drawable(welcome)) {
      GtkWidget* stack = withClass(welcome, "welcome-stack");
      GtkWidget* page = stack && GTK_IS_STACK(stack) ? gtk_stack_get_visible_child(GTK_STACK(stack)) : nullptr;
      const char* name = page ? gtk_stack_get_visible_child_name(GTK_STACK(stack)) : nullptr;
      json buttons = json::array(), texts = json::array();
      buttonsIn(welcome, "welcome-panel", false, GTK_WIDGET(main), buttons);
      if (page) collectLabels(page, texts);
      // While a page slides in, its buttons are not yet where they will be clicked.
      const bool moving = stack && GTK_IS_STACK(stack) && gtk_stack_get_transition_running(GTK_STACK(stack));
      // The page's own switches and choices: where a person clicks them and how they stand.
      json switches = json::array(), choices = json::array();
      std::vector<GtkWidget*> found;
      if (page) collectClass(page, "control-switch", found);
      for (GtkWidget* toggle : found)
        if (gtk_widget_is_drawable(toggle))
          switches.push_back({{"on", static_cast<bool>(gtk_widget_has_css_class(toggle, "on"))},
                              {"frame", frameIn(toggle, GTK_WIDGET(main))}});
      found.clear();
      if (page) collectClass(page, "control-segment", found);
      for (GtkWidget* segment : found)
        if (gtk_widget_is_drawable(segment))
          choices.push_back({{"text", textOf(segment)},
                             {"chosen", static_cast<bool>(gtk_widget_has_css_class(segment, "chosen"))},
                             {"frame", frameIn(segment, GTK_WIDGET(main))}});
      out["welcomePanel"] = {{"shown", true},         {"page", name ? std::atoi(name) : -1},
                             {"moving", moving},      {"buttons", buttons},
                             {"texts", texts},        {"frame", frameIn(welcome, GTK_WIDGET(main))},
                             {"switches", switches},  {"choices", choices}};
    }
    // The drawn pills of the strip, rows and pinned tiles of the sidebar, the list's own buttons (such as "New tab") and a
    // tab's close button (drawn while the pointer is over the tab): where a person grabs or clicks them.
    json list = json::array();
    // The icon buttons ("door", named by their icon) too: back, forward, reload, bookmarks, extensions; and
    // the space dot that opens the space menu; and the sidebar itself, as wide as it is drawn.
    for (auto [css, kind] : {std::pair{"tolva-pill", "pill"}, {"tolva-row", "row"}, {"tolva-quiet", "button"},
                             {"tolva-close", "close"}, {"tolva-door", "door"}, {"tolva-dot", "dot"},
                             {"tolva-tile", "tile"}, {"tolva-side", "sidebar"}}) {
      std::vector<GtkWidget*> found;
      collectClass(GTK_WIDGET(main), css, found);
      for (GtkWidget* widget : found) {
        if (!gtk_widget_is_drawable(widget)) continue;
        std::string text = textOf(widget);
        if (GtkWidget* image = gtk_widget_get_first_child(widget); text.empty() && image)
          if (auto* icon = static_cast<const char*>(g_object_get_data(G_OBJECT(image), "tolva-icon"))) text = icon;
        json item = {{"kind", kind}, {"text", text}, {"frame", frameIn(widget, GTK_WIDGET(main))}};
        // Where the tab is drawn as it moves (carried by a drag, or sliding to a new place): its slot
        // moved along the list.
        if (auto* shift = static_cast<double*>(g_object_get_data(G_OBJECT(widget), "tolva-drawn-shift"));
            shift && item["frame"].is_array()) {
          json drawn = item["frame"];
          drawn[0] = drawn[0].get<long>() + std::lround(shift[0]);
          drawn[1] = drawn[1].get<long>() + std::lround(shift[1]);
          item["drawn"] = drawn;
        }
        // How far the reading fill of a tab reaches as last drawn, 0 to 1.
        if (auto* drawn = static_cast<double*>(g_object_get_data(G_OBJECT(widget), "tolva-reading-drawn")))
          item["reading"] = *drawn;
        list.push_back(item);
      }
    }
    out["list"] = list;
    // The strip's selection highlight as last drawn (it slides between pills).
    out["highlight"] = BenchState::highlightFrame(GTK_WIDGET(main));
    // The rows of the bookmark outlines and the items of the bookmarks bar: where a person grabs them.
    json bookmarkRows = json::array();
    for (auto [css, kind] : {std::pair{"bookmark-row", "row"}, {"bar-item", "bar"}}) {
      std::vector<GtkWidget*> found;
      collectClass(GTK_WIDGET(main), css, found);
      for (GtkWidget* widget : found)
        if (gtk_widget_is_drawable(widget))
          bookmarkRows.push_back(
              {{"kind", kind}, {"text", textOf(widget)}, {"frame", frameIn(widget, GTK_WIDGET(main))}});
    }
    out["bookmarkRows"] = bookmarkRows;
    out["settingsPanel"] = settingsReport(GTK_WIDGET(main));
    out["accountRows"] = accounts;
    // The site card as drawn: its texts, and its rows and zoom buttons where a person clicks them.
    if (GtkWidget* card = withClass(GTK_WIDGET(main), "tolva-site-card"); card && gtk_widget_get_mapped(card)) {
      json labels = json::array(), rows = json::array();
      collectLabels(card, labels);
      std::vector<GtkWidget*> found;
      collectClass(card, "site-card-row", found);
      for (GtkWidget* row : found)
        rows.push_back({{"text", textOf(row)},
                        {"hovered", (gtk_widget_get_state_flags(row) & GTK_STATE_FLAG_PRELIGHT) != 0},
                        {"frame", frameAcrossSurfaces(row, GTK_WIDGET(main))}});
      for (const char* name : {"zoom-out", "actual-size", "zoom-in"}) {
        std::vector<GtkWidget*> buttons;
        collectClass(card, name[0] == 'a' ? "site-card-percent" : "site-card-step", buttons);
        for (GtkWidget* button : buttons)
          if (g_str_equal(gtk_widget_get_name(button), name))
            rows.push_back({{"text", name},
                            {"hovered", (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_PRELIGHT) != 0},
                            {"frame", frameAcrossSurfaces(button, GTK_WIDGET(main))}});
      }
      out["site"] = {{"labels", labels}, {"rows", rows}, {"frame", frameAcrossSurfaces(card, GTK_WIDGET(main))}};
    }
    auto active = host.activeTab();
    WebKitWebView* page = active ? host.builtPage(*active) : nullptr;
    if (page && gtk_widget_get_mapped(GTK_WIDGET(page))) out["pageFrame"] = frameIn(GTK_WIDGET(page), GTK_WIDGET(main));
    if (page) out["pageZoom"] = webkit_web_view_get_zoom_level(page);
    // The modal panels' layers as they come and go.
    json panelMotion = json::array();
    for (const auto& panel : host.interfaceMotion().panels)
      panelMotion.push_back({{"layer", panel.layer}, {"leaving", panel.leaving}, {"now", panel.now}, {"drawn", panel.drawn}});
    out["panelMotion"] = panelMotion;
    if (auto layout = host.interfaceMotion().layout)
      out["layoutMotion"] = {{"now", layout->now}, {"drawn", layout->drawn}};
    // The load-failure page over the stage as drawn: its texts, top to bottom.
    if (GtkWidget* trouble = withClass(GTK_WIDGET(main), "tolva-trouble"); trouble && gtk_widget_get_mapped(trouble)) {
      json labels = json::array();
      collectLabels(trouble, labels);
      out["failurePage"] = labels;
    }
    // Whether the snapshot a sleeping tab kept still covers the stage.
    if (GtkWidget* cover = withClass(GTK_WIDGET(main), "tolva-sleep-cover"); cover && GTK_IS_REVEALER(cover))
      out["sleepCover"] = gtk_revealer_get_reveal_child(GTK_REVEALER(cover)) != FALSE;
    // How many frames the window has drawn: at rest it draws none (this report's own frame aside).
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(main)))
      out["frames"] = gdk_frame_clock_get_frame_counter(clock);
    // How many times the window has been laid out since the automation first asked: every layout of a
    // window on X11 asks the display for its monitor and work area, so a load should cost none.
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(main))) out["layouts"] = layoutsOf(surface);
    // Which of GTK's renderers draws the window ("GskCairoRenderer", "GskGLRenderer").
    if (GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(main))) out["renderer"] = G_OBJECT_TYPE_NAME(renderer);
  }
  out["announced"] = host.announced();
  if (WebKitWebView* peek = host.peekPage()) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(peek));
    graphene_rect_t r;
    if (root && gtk_widget_compute_bounds(GTK_WIDGET(peek), GTK_WIDGET(root), &r))
      out["peekFrame"] = {static_cast<int>(r.origin.x), static_cast<int>(r.origin.y), static_cast<int>(r.size.width),
                          static_cast<int>(r.size.height)};
  }
  reply(out);
}

void BenchState::ui(Bench& bench, const json& request, const Reply& reply) {
  BenchHost& host = *bench.host();
  auto setIf = [&](const char* key, Flag which) {
    if (auto value = Bench::boolean(request, key)) host.setFlag(which, *value);
  };
  setIf("settings", Flag::settingsShown);
  setIf("passwords", Flag::passwordsShown);
  setIf("welcome", Flag::welcoming);
  setIf("history", Flag::historyShown);
  setIf("downloads", Flag::downloadsShown);
  setIf("bookmarks", Flag::bookmarking);
  setIf("hidden", Flag::reviewing);
  if (auto look = Bench::text(request, "look"); look && (*look == "light" || *look == "dark" || *look == "system"))
    host.setLook(*look);
  setIf("pages120", Flag::fastPages);
  setIf("links", Flag::showsLinks);
  setIf("sidebar", Flag::sidebar);
  setIf("spaces", Flag::usesSpaces);
  setIf("hides", Flag::sideHides);
  setIf("folded", Flag::folded);
  setIf("peek", Flag::peeking);
  if (auto peek = Bench::text(request, "peeklink")) {
    if (*peek == "keep") host.promotePeek();
    else host.closePeek();
  }
  if (auto draft = Bench::text(request, "edittab"); draft && host.activeTab()) host.editTabAddress(*draft);
  if (Bench::boolean(request, "finishedit") == true) host.commitTabEdit();
  setIf("extensions", Flag::extensionsMenu);
  reply({{"ok", true}});
}

}  // namespace tolva
