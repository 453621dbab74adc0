/*
 * Two commands exercise bookmarks as a user would and report what happened. One flattens the menu
 * bar's Bookmarks menu into entries, times that reading and can activate a bookmark from the first
 * marked folder. The other opens an address through the host's bookmark path and times how the
 * browser responds, replying only after an idle turn and a further second. Menu pointers kept in
 * entries are borrowed, so they are good only while their parent menu holds them.
 */
#include "bench/BenchBookmarks.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchTabs.h"
#include "core/InterfaceLanguage.h"
#include "places/Bookmark.h"
#include "places/BookmarkMenuModel.h"

using nlohmann::json;

namespace tolva {

namespace {

double now() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

// An attribute of another type reads as absent. The text is copied before the variant is released,
// since the string belongs to it.
std::optional<std::string> stringAttribute(GMenuModel* menu, int index, const char* name) {
  GVariant* value = g_menu_model_get_item_attribute_value(menu, index, name, G_VARIANT_TYPE_STRING);
  if (!value) return std::nullopt;
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return text;
}

bool marked(GMenuModel* menu, int index) {
  GVariant* value = g_menu_model_get_item_attribute_value(menu, index, BookmarkMenuModel::menuMark, G_VARIANT_TYPE_BOOLEAN);
  if (!value) return false;
  bool on = g_variant_get_boolean(value);
  g_variant_unref(value);
  return on;
}

// The menu bar's item titled as the localized "Bookmarks", as its submenu.
GMenuModel* bookmarksMenu() {
  GApplication* app = g_application_get_default();
  if (!app || !GTK_IS_APPLICATION(app)) return nullptr;
  GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(app));
  if (!bar) return nullptr;
  const std::string title = tr("Bookmarks");
  for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
    // An item without a label gives no value, which never equals the title, so it is skipped.
    if (stringAttribute(bar, i, G_MENU_ATTRIBUTE_LABEL) != title) continue;
    GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
    if (submenu) g_object_unref(submenu);  // the bar keeps it
    return submenu;
  }
  return nullptr;
}

// Runs `work` once on the main loop: after `ms` milliseconds, or (ms < 0) when nothing of higher priority
// is waiting, which is the loop's next idle moment.
void later(int ms, std::function<void()> work) {
  // The function lives on the heap until its source ends, when the drop callback frees it.
  auto* held = new std::function<void()>(std::move(work));
  auto run = [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  };
  auto drop = [](gpointer data) { delete static_cast<std::function<void()>*>(data); };
  if (ms < 0) g_idle_add_full(G_PRIORITY_LOW, run, held, drop);
  else g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), run, held, drop);
}

}  // namespace

// Sections are flattened recursively, while submenus are kept as pointers and not entered. A
// separator goes in only between groups that both have entries: sections of 2, 0 and 3 items give
// 2 + 1 + 3 = 6 entries, with no line for the empty one.
std::vector<BenchBookmarks::Entry> BenchBookmarks::entries(GMenuModel* menu) {
  std::vector<Entry> out;
  if (!menu) return out;
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
      auto inside = entries(section);
      g_object_unref(section);
      if (!out.empty() && !inside.empty()) {
        Entry line;
        line.separator = true;
        line.marked = marked(menu, i);
        out.push_back(line);
      }
      out.insert(out.end(), inside.begin(), inside.end());
      continue;
    }
    Entry entry;
    entry.title = stringAttribute(menu, i, G_MENU_ATTRIBUTE_LABEL).value_or("");
    entry.marked = marked(menu, i);
    entry.action = stringAttribute(menu, i, G_MENU_ATTRIBUTE_ACTION).value_or("");
    // Only the action that opens a bookmark has its target read as an address, so a url marks an
    // entry that can be opened.
    if (entry.action == "app.open-bookmark") entry.url = stringAttribute(menu, i, G_MENU_ATTRIBUTE_TARGET);
    if (GMenuModel* submenu = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SUBMENU)) {
      entry.submenu = submenu;
      g_object_unref(submenu);  // its parent menu keeps it
    }
    out.push_back(entry);
  }
  return out;
}

// Separators use up places in the count too. Without dashes they show their own title, which
// entries leaves unset.
json BenchBookmarks::titles(const std::vector<Entry>& entries, std::size_t count, bool dashes) {
  json out = json::array();
  for (std::size_t i = 0; i < entries.size() && i < count; ++i)
    out.push_back(entries[i].separator && dashes ? std::string("—") : entries[i].title);
  return out;
}

void BenchBookmarks::menu(Bench& bench, const json& request, const Reply& reply) {
  GMenuModel* menu = bookmarksMenu();
  if (!menu) return reply({{"error", "no Bookmarks menu"}});
  const bool open = Bench::boolean(request, "open").value_or(false);
  const auto before = entries(menu).size();
  // The menu follows the bookmark tree as it changes, so opening it only reads what is there.
  const double start = now();
  auto shown = entries(menu);
  const double fillMs = (now() - start) * 1000.0;

  GMenuModel* folder = nullptr;
  // The first marked entry with a submenu is taken, so unmarked submenus in the same menu are
  // passed over.
  for (const auto& entry : shown)
    if (entry.submenu && entry.marked) {
      folder = entry.submenu;
      break;
    }
  if (open && folder) {
    for (const auto& entry : entries(folder)) {
      if (!entry.url) continue;
      // As a person's choice of the item does: its action with its target.
      if (GApplication* app = g_application_get_default())
        g_action_group_activate_action(G_ACTION_GROUP(app), "open-bookmark", g_variant_new_string(entry.url->c_str()));
      break;
    }
  }

  // Read again because the activation above may have changed the menu; the after count and the
  // titles come from this reading.
  shown = entries(menu);
  long ours = 0;
  // Separators count as well when their section carries the mark.
  for (const auto& entry : shown) ours += entry.marked ? 1 : 0;
  std::string active;
  if (BenchHost* host = bench.host())
    if (auto id = host->activeTab())
      if (auto tab = host->tab(*id)) active = tab->address;
  reply({{"delegate", "none"},  // menu models are read by the toolkit; nothing stands between
         {"before", before},
         {"after", shown.size()},
         {"ours", ours},
         {"fillMs", fillMs},
         {"titles", titles(shown, 8, true)},
         {"firstFolder", folder ? titles(entries(folder), 4, false) : json::array()},
         {"active", active}});
}

void BenchBookmarks::bookmark(Bench& bench, const json& request, const Reply& reply) {
  BenchHost* host = bench.host();
  auto url = BenchTabs::url(Bench::text(request, "url"));
  // Only what a bookmark may hold: the browser would refuse the rest anyway, after the panel opened.
  if (url && !Bookmark::openable(*url)) url.reset();
  if (!host || !url) return reply({{"error", "bookmark needs a url"}});
  if (Bench::boolean(request, "new").value_or(false)) host->newTab();
  auto id = host->activeTab();
  if (!id) return reply({{"error", "no tab to open it in"}});
  host->setBookmarksOpen(true);
  // Taken before the visit, which may itself cause the page to be built.
  const bool viewWasBuilt = host->builtPage(*id) != nullptr;

  // Shared by the load watcher and both delayed steps, which outlive this call. A time of -1 in
  // the reply means the event was not seen.
  struct Watch {
    double loading = -1;
    double rested = -1;
    std::function<void()> stop;
  };
  auto watch = std::make_shared<Watch>();
  const double start = now();
  // The watch starts before the visit, so a load that begins during the call is caught. Only the
  // first start is kept, so later loads do not overwrite it.
  watch->stop = host->watchLoading(*id, [watch, start](bool loading) {
    if (loading && watch->loading < 0) watch->loading = (now() - start) * 1000.0;
  });
  host->visitBookmark(*url);
  // Covers only the time the call itself took; rested also includes the work it left for the main
  // loop.
  const double returned = (now() - start) * 1000.0;
  Bench* where = &bench;
  later(-1, [where, watch, start, returned, viewWasBuilt, tab = *id, reply] {
    watch->rested = (now() - start) * 1000.0;
    // The extra second leaves time for a load that starts after the idle turn to be recorded.
    later(1000, [where, watch, returned, viewWasBuilt, tab, reply] {
      if (watch->stop) watch->stop();
      // The host is asked for again because the browser may have gone during the wait; the last
      // two answers are then false.
      BenchHost* host = where->host();
      std::optional<std::string> current = host ? host->activeTab() : std::nullopt;
      reply({{"returned", returned},
             {"loading", watch->loading},
             {"rested", watch->rested},
             {"viewWasBuilt", viewWasBuilt},
             {"listStillOpen", host && host->bookmarksOpen()},
             {"sameTab", current && *current == tab}});
    });
  });
}

}  // namespace tolva
