/*
 * Lets requests list, install, switch, pin, reload, remove and open extensions, and look at their
 * popups and menu. Each command reads its arguments first, then reaches the extension manager or
 * the window's views through the bench's host, either of which may be absent. Commands that change
 * something pass the wish on and answer at once, so a caller learns the outcome from a later list.
 * Pictures and popup scripts answer from callbacks.
 */
#include "bench/BenchExtensions.h"

#include <filesystem>

#include <webkit/webkit.h>

#include "bench/Bench.h"
#include "bench/BenchExtensionViews.h"
#include "bench/BenchHost.h"
#include "bench/BenchPages.h"
#include "bench/BenchPicture.h"
#include "bench/BenchSite.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionQuestions.h"
#include "core/Storage.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

namespace {

// Null when the bench has no host or the host has no manager, so callers test one pointer for
// both.
ExtensionManager* managerOf(Bench& bench) { return bench.host() ? bench.host()->extensionManager() : nullptr; }

// "yes" counts only in a test run: elsewhere the user is always asked.
bool yes(const json& request) { return Storage::isProbe() && Bench::boolean(request, "yes").value_or(false); }

const char* noManager = "this browser runs without extensions";
const char* noPopup = "no popup open for that extension";

BenchExtensionViews* viewsOf(Bench& bench) { return bench.host() ? bench.host()->extensionViews() : nullptr; }

// The popup's page when "id" names the extension whose popup is open; nullptr otherwise.
WebKitWebView* openPopup(Bench& bench, const json& request) {
  auto id = Bench::text(request, "id");
  auto* views = viewsOf(bench);
  // With no popup open popupID() is empty, which never equals an id, so that case ends here too.
  if (!id || !views || views->popupID() != *id) return nullptr;
  return views->popupView();
}

}  // namespace

// Lists each installed extension, loaded or not. One that is not loaded has no context, so its
// base, action, badge and errors stay empty and its popup flags false.
json BenchExtensions::report(const ExtensionManager& manager, const BenchExtensionViews* views) {
  json list = json::array();
  for (const auto& record : manager.installed()) {
    auto context = manager.context(record.id);
    json reported = json::array();
    // "reported" holds the manager's lines for this id and is filled even without a context;
    // "errors" comes from the running context.
    if (auto it = manager.errors().find(record.id); it != manager.errors().end())
      for (const auto& line : it->second) reported.push_back(line);
    json errors = json::array();
    std::string action, base, badge;
    bool popup = false, popupReady = false, popupLoaded = false;
    if (context) {
      base = context->baseUrl();
      for (const auto& line : context->errors()) errors.push_back(line);
      // The action as the current tab shows it, when the window's side is there to say.
      if (auto live = views ? views->action(record.id) : std::nullopt) {
        action = live->label;
        badge = live->badge;
        popup = live->popup;
        popupReady = live->popupReady;
        popupLoaded = live->popupLoaded;
      } else if (const auto& declared = context->extension().action()) {
        // Without a live action the manifest's declaration stands in: an empty title falls back to
        // the extension's name, and the badge and the two readiness flags keep their defaults.
        action = declared->defaultTitle.empty() ? context->extension().name() : declared->defaultTitle;
        popup = !declared->defaultPopup.empty();
      }
    }
    list.push_back({{"id", record.id},
                    {"name", record.name},
                    {"version", record.version},
                    {"enabled", record.enabled},
                    {"loaded", context != nullptr},
                    {"background", manager.backgroundState(record.id)},
                    {"starts", manager.starts(record.id)},
                    {"base", base},
                    {"errors", errors},
                    {"reported", reported},
                    {"action", action},
                    {"badge", badge},
                    {"popup", popup},
                    {"popupReady", popupReady},
                    {"popupLoaded", popupLoaded},
                    {"pinned", record.isPinned()},
                    {"source", record.source.value_or("")}});
  }
  return {{"busy", manager.busy().value_or("")}, {"extensions", list}};
}

void BenchExtensions::list(Bench& bench, const json&, const Reply& reply) {
  auto* manager = managerOf(bench);
  // A browser without a manager answers in the same shape as report(), with nothing in it, so a
  // reader needs no special case.
  if (!manager) return reply({{"busy", ""}, {"extensions", json::array()}});
  reply(report(*manager, viewsOf(bench)));
}

void BenchExtensions::press(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-press needs an id"}});
  // The press is passed on without waiting for what it causes; an opened popup is reached
  // afterwards with the popup or shot command.
  if (auto* views = viewsOf(bench)) views->press(*id);
  reply({{"pressed", true}});
}

void BenchExtensions::popup(Bench& bench, const json& request, const Reply& reply) {
  WebKitWebView* view = openPopup(bench, request);
  if (!view) return reply({{"error", noPopup}});
  // Without a script the popup's title is the answer, which is enough to tell that its page
  // responds.
  const std::string script = Bench::text(request, "js").value_or("document.title");
  BenchPages::run(view, script, nullptr, [reply](std::optional<json> value, const std::string& error) {
    if (!value) reply({{"error", error}});
    else reply({{"value", *value}});
  });
}

void BenchExtensions::shot(Bench& bench, const json& request, const Reply& reply) {
  WebKitWebView* view = openPopup(bench, request);
  auto path = Bench::text(request, "path");
  if (!view || !path) return reply({{"error", noPopup}});
  struct Shot {
    std::weak_ptr<int> alive;
    std::string path;
    Reply reply;
  };
  // The snapshot ends in a plain C callback that can capture nothing, so all it needs travels in
  // this heap object.
  auto* shot = new Shot{bench.token(), *path, reply};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Owning the object from the first line frees it on each of the returns below.
        std::unique_ptr<Shot> shot(static_cast<Shot*>(data));
        GError* error = nullptr;
        GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // The message is copied before the error is freed, since it is used further down.
        const std::string problem = error ? error->message : "no picture";
        if (error) g_error_free(error);
        // After the bench is gone nobody is answered, but a finished texture still has to be
        // released.
        if (shot->alive.expired()) {
          if (texture) g_object_unref(texture);
          return;
        }
        if (!texture) return shot->reply({{"error", problem}});
        auto failed = BenchPicture::writePNG(texture, shot->path);
        // The size is read while the texture is still held; it goes into the reply after the
        // release.
        const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
        g_object_unref(texture);
        if (failed) return shot->reply({{"error", *failed}});
        shot->reply({{"path", shot->path}, {"width", width}, {"height", height}});
      },
      shot);
}

void BenchExtensions::menu(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  auto* views = viewsOf(bench);
  // The menu is built only when there is a path to write to, so no widget is left without a parent
  // when the request falls short.
  GtkWidget* menu = path && views ? views->makeMenu() : nullptr;
  if (!menu) return reply({{"error", "ext-menu needs a path"}});
  // The menu at its own size on the window's ground colour, in a window never shown on screen.
  GtkWidget* ground = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(ground, "tolva-base");
  // Start alignment keeps the menu from being stretched to the ground's width and height.
  gtk_widget_set_halign(menu, GTK_ALIGN_START);
  gtk_widget_set_valign(menu, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(ground), menu);
  BenchSite::pictureLater(bench, BenchSite::pictureWindow(ground), ground, *path, reply,
                          static_cast<unsigned>(BenchSite::settle * 1000), false);
}

void BenchExtensions::add(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-add needs an id or link"}});
  auto* manager = managerOf(bench);
  if (!manager) return reply({{"error", noManager}});
  // The second argument is true unless a test run sent "yes". The reply says only that the install
  // was started, not that it succeeded.
  manager->installFromStore(*id, !yes(request));
  reply({{"started", true}});
}

void BenchExtensions::folder(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  if (!path) return reply({{"error", "ext-folder needs a path"}});
  auto* manager = managerOf(bench);
  if (!manager) return reply({{"error", noManager}});
  std::error_code ec;
  // A relative path is resolved against the browser's own working directory, not the caller's.
  // With the error code, a failing lookup gives an empty path instead of a filesystem exception.
  manager->loadUnpacked(std::filesystem::absolute(*path, ec), !yes(request));
  reply({{"started", true}});
}

void BenchExtensions::enable(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-enable needs an id"}});
  // Leaving out "on" means switching on. The reply repeats the wish and not the resulting state.
  const bool on = Bench::boolean(request, "on").value_or(true);
  if (auto* manager = managerOf(bench)) manager->setEnabled(*id, on);
  reply({{"enabled", on}});
}

void BenchExtensions::pin(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-pin needs an id"}});
  // As with enabling, a missing "on" counts as true, so unpinning needs an explicit false.
  const bool on = Bench::boolean(request, "on").value_or(true);
  if (auto* manager = managerOf(bench)) manager->setPinned(*id, on);
  reply({{"pinned", on}});
}

void BenchExtensions::reload(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-reload needs an id"}});
  if (auto* manager = managerOf(bench)) manager->reloadFromFolder(*id);
  reply({{"reloading", true}});
}

void BenchExtensions::remove(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-remove needs an id"}});
  if (auto* manager = managerOf(bench)) manager->remove(*id);
  reply({{"removed", true}});
}

// Sets how the manager's questions are answered from now on, and reports the ones asked so far.
void BenchExtensions::answer(Bench& bench, const json& request, const Reply& reply) {
  auto text = Bench::text(request, "answer");
  auto* manager = managerOf(bench);
  json asked = json::array();
  if (manager) {
    auto& questions = manager->questions();
    if (text == "yes") questions.answerForTests = true;
    else if (text == "no") questions.answerForTests = false;
    else questions.answerForTests.reset();
    for (const auto& line : questions.asked()) asked.push_back(line);
  }
  reply({{"answer", text.value_or("ask")}, {"asked", asked}});
}

void BenchExtensions::page(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  auto* manager = managerOf(bench);
  // A missing id, no manager and an extension that is not loaded all end in a null context and
  // share one error.
  auto context = id && manager ? manager->context(*id) : nullptr;
  if (!context) return reply({{"error", "no such extension loaded"}});
  std::string path = Bench::text(request, "path").value_or("");
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  while (!path.empty() && path.back() == '/') path.pop_back();
  // Slashes at both ends are stripped first, so "/options.html/" becomes "options.html"; an empty
  // path leaves the base address itself.
  const std::string url = context->baseUrl() + path;
  // The host needs no check here: a context can only have come from a manager reached through it.
  const std::string tab = bench.host()->openBenchTab(url);
  bench.makeRoom(tab);
  reply(bench.tabRecord(tab));
}

}  // namespace tolva
