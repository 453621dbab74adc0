/*
 * Keeps a list of tabs backed by WebKit views and answers the harness from it. A view is made by
 * build the first time something needs it, and show moves it into the window's stack when its tab
 * is selected. Starting a load sets the item's loading flag, the view's signal handlers clear it,
 * and tab combines these records with what the view itself reports. Each item owns a reference to
 * its view, which close or the destructor gives back.
 */
#include "StageHost.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>

namespace tolva::test {

namespace {

// GLib returns a newly allocated string, so it is copied and then freed.
std::string newId() {
  gchar* uuid = g_uuid_string_random();
  std::string id = uuid;
  g_free(uuid);
  return id;
}

}  // namespace

StageHost::StageHost() {
  window_ = GTK_WINDOW(gtk_window_new());
  // GTK holds its own reference to a toplevel window. This one belongs to the host and keeps
  // window_ valid until the destructor releases it.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, "Tolva");
  gtk_window_set_default_size(window_, 900, 640);
  GtkWidget* bar = gtk_header_bar_new();
  gtk_window_set_titlebar(window_, bar);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* chrome = gtk_label_new("Tolva stage");
  gtk_widget_set_margin_top(chrome, 8);
  gtk_widget_set_margin_bottom(chrome, 8);
  gtk_box_append(GTK_BOX(box), chrome);
  stage_ = gtk_stack_new();
  // Lets the page area take the height left over below the label.
  gtk_widget_set_vexpand(stage_, TRUE);
  gtk_box_append(GTK_BOX(box), stage_);
  gtk_window_set_child(window_, box);
  // Closing the window hides it instead of destroying it, so window_ and stage_ stay usable and
  // the window can be presented again.
  gtk_window_set_hide_on_close(window_, TRUE);
}

StageHost::~StageHost() {
  // The items' references go first; a view still in the stack lives on through its parent until
  // the window is destroyed. The host's own window reference goes last, so the pointer is valid
  // for the destroy call.
  for (auto& item : items_)
    if (item->view) g_object_unref(item->view);
  gtk_window_destroy(window_);
  g_object_unref(window_);
}

void StageHost::showWindow() { gtk_window_present(window_); }

StageHost::Item* StageHost::find(const std::string& id) {
  for (auto& item : items_)
    if (item->id == id) return item.get();
  return nullptr;
}

const StageHost::Item* StageHost::find(const std::string& id) const {
  for (auto& item : items_)
    if (item->id == id) return item.get();
  return nullptr;
}

// Can be called repeatedly: an item that already has a view keeps it, along with its page and
// handlers.
void StageHost::build(Item& item) {
  if (item.view) return;
  // A new widget has a floating reference. Sinking it makes it the item's own, so the view
  // survives being taken out of a container.
  item.view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  g_signal_connect(item.view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent, char*, GError* error, gpointer self) -> gboolean {
                     // The handlers get the host and look the item up by its view, not by a stored
                     // Item pointer, so a signal for a tab already closed matches nothing.
                     for (auto& candidate : static_cast<StageHost*>(self)->items_) {
                       if (candidate->view != view) continue;
                       candidate->failure = error->message;
                       candidate->loading = false;
                       candidate->failureCode = error->code;
                     }
                     // FALSE lets WebKit carry on with its own handling of the failure.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(item.view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                     // Earlier stages such as started and committed leave the loading flag set.
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     for (auto& candidate : static_cast<StageHost*>(self)->items_)
                       if (candidate->view == view) candidate->loading = false;
                   }),
                   this);
}

void StageHost::show(Item& item) {
  build(item);
  GtkWidget* view = GTK_WIDGET(item.view);
  // Shown in the window, a page leaves the harness's room.
  if (GtkWidget* parent = gtk_widget_get_parent(view); parent && parent != stage_ && GTK_IS_OVERLAY(parent))
    gtk_overlay_remove_overlay(GTK_OVERLAY(parent), view);
  // A widget can have one parent. After the removal above it has none and is added here, like a
  // new view, while a view already in the stack is not added twice.
  if (!gtk_widget_get_parent(view)) gtk_stack_add_child(GTK_STACK(stage_), view);
  gtk_stack_set_visible_child(GTK_STACK(stage_), view);
}

std::string StageHost::addUserTab(const std::string& url, bool activate) {
  auto item = std::make_unique<Item>();
  item->id = newId();
  item->address = url;
  // The item lives on the heap, so this reference stays valid after the pointer is moved and when
  // the vector grows.
  Item& added = *item;
  items_.push_back(std::move(item));
  // A tab without an address gets no view here; select or page builds one later.
  if (!url.empty()) {
    build(added);
    added.loading = true;
    webkit_web_view_load_uri(added.view, url.c_str());
  }
  if (activate) select(added.id);
  return added.id;
}

std::vector<std::string> StageHost::tabs() const {
  std::vector<std::string> out;
  for (auto& item : items_) out.push_back(item->id);
  return out;
}

std::optional<BenchHost::TabState> StageHost::tab(const std::string& id) const {
  const Item* item = find(id);
  if (!item) return std::nullopt;
  TabState state;
  state.address = item->address;
  state.bench = item->bench;
  if (item->view) {
    const char* title = webkit_web_view_get_title(item->view);
    state.title = title ? title : "";
    state.loading = item->loading;
    const char* uri = webkit_web_view_get_uri(item->view);
    // The view's address wins over the requested one, for instance after a redirect, but an empty
    // or about:blank one does not replace it.
    if (uri && *uri && std::string(uri) != "about:blank") state.address = uri;
  }
  // True when there is an address but no view, or a view that has not been given a URI yet.
  state.needsLoad = !item->address.empty() && (!item->view || !webkit_web_view_get_uri(item->view));
  state.failureTitle = item->failure;
  state.failureCode = item->failureCode;
  return state;
}

WebKitWebView* StageHost::page(const std::string& id) {
  Item* item = find(id);
  if (!item) return nullptr;
  build(*item);
  return item->view;
}

WebKitWebView* StageHost::builtPage(const std::string& id) const {
  const Item* item = find(id);
  return item ? item->view : nullptr;
}

std::string StageHost::openBenchTab(const std::string& url) {
  auto item = std::make_unique<Item>();
  item->id = newId();
  item->bench = true;
  item->address = url;
  Item& added = *item;
  items_.push_back(std::move(item));
  build(added);
  added.loading = true;
  webkit_web_view_load_uri(added.view, url.c_str());
  return added.id;
}

void StageHost::go(const std::string& id, const std::string& url) {
  Item* item = find(id);
  if (!item) return;
  item->address = url;
  // Clears the last failure, so that it is not reported for the new load.
  item->failure.reset();
  item->failureCode.reset();
  build(*item);
  item->loading = true;
  webkit_web_view_load_uri(item->view, url.c_str());
}

void StageHost::close(const std::string& id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](auto& item) { return item->id == id; });
  if (it == items_.end()) return;
  if (WebKitWebView* view = (*it)->view) {
    // The stack has its own reference, so the view must be taken out of it as well as released
    // here.
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view)); parent == stage_)
      gtk_stack_remove(GTK_STACK(stage_), GTK_WIDGET(view));
    g_object_unref(view);
  }
  // No other tab is selected in its place, so activeTab is empty until the next select.
  if (active_ == id) active_.reset();
  items_.erase(it);
  ++closed;
}

void StageHost::select(const std::string& id) {
  Item* item = find(id);
  if (!item) return;
  active_ = id;
  show(*item);
}

// Nothing is put to sleep here; the callback gets a reason before this returns. The active test
// comes first, so a selected bench tab answers "on screen".
void StageHost::sleep(const std::string& id, std::function<void(const std::string&)> then) {
  const Item* item = find(id);
  if (active_ == id) then("on screen");
  else if (item && item->bench) then("a bench tab");
  else then("no page");
}

// A flag that was never set is nullopt, which is different from false.
std::optional<bool> StageHost::flag(Flag which) const {
  auto it = flags_.find(which);
  if (it == flags_.end()) return std::nullopt;
  return it->second;
}

void StageHost::setFlag(Flag which, bool value) { flags_[which] = value; }

}  // namespace tolva::test
