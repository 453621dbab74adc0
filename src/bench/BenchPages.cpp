#include "bench/BenchPages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPicture.h"
#include "core/JsonText.h"
#include "core/Storage.h"

using nlohmann::json;

namespace tolva {

namespace {

// Names the automation protocol fixes; clients send and expect them as they are.
constexpr const char* ownWorldKeyword = "varnel";           // "world" value for the program's own world
constexpr const char* pictureFilePrefix = "varnel-bench-";  // default picture file, before the tab id
constexpr double maxShotWidth = 4096;

// A folder of this process's own (0700, an unpredictable name in the temporary folder) for shots taken
// without a path: a fixed name there could be claimed, or read, by anyone. Made at the first need and
// removed with what it holds when the program ends, so no shot outlives the run in the temporary folder.
struct ShotFolder {
  std::optional<std::string> path;
  ~ShotFolder() {
    std::error_code ignored;
    if (path) std::filesystem::remove_all(*path, ignored);
  }
};

std::optional<std::string> shotFolder() {
  static ShotFolder folder;
  if (!folder.path) {
    GError* error = nullptr;
    if (char* made = g_dir_make_tmp("tolva-shots-XXXXXX", &error)) {
      folder.path = made;
      g_free(made);
    }
    if (error) g_error_free(error);
  }
  return folder.path;
}

struct Pending {
  BenchPages::Outcome outcome;
};

void finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    std::string message = error->message ? error->message : "the script failed";
    g_error_free(error);
    pending->outcome(std::nullopt, message);
    return;
  }
  json out = BenchPages::jsonSafe(value);
  if (value) g_object_unref(value);
  pending->outcome(out, "");
}

}  // namespace

void BenchPages::run(WebKitWebView* page, const std::string& script, const char* world, Outcome outcome) {
  webkit_web_view_evaluate_javascript(page, script.data(), static_cast<gssize>(script.size()), world, nullptr,
                                      nullptr, &finished, new Pending{std::move(outcome)});
}

json BenchPages::jsonSafe(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return nullptr;
  if (gchar* text = jsc_value_to_json(value, 0)) {
    json parsed = JsonText::parse(text);
    g_free(text);
    if (!parsed.is_discarded()) return parsed;
  }
  gchar* description = jsc_value_to_string(value);
  std::string out = description ? description : "";
  g_free(description);
  return out;
}

bool BenchPages::cut(std::string& text, std::size_t limit) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = valid;
    g_free(valid);
  }
  if (static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size()))) <= limit) return false;
  const char* end = g_utf8_offset_to_pointer(text.data(), static_cast<glong>(limit));
  text.resize(static_cast<std::size_t>(end - text.data()));
  return true;
}

void BenchPages::text(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  WebKitWebView* page = bench.roomedPage(*id, request, reply);
  if (!page) return;
  std::weak_ptr<int> alive = bench.token();
  const std::string tab = *id;
  run(page, "document.body ? document.body.innerText : ''", nullptr,
      [&bench, alive, tab, reply](std::optional<json> value, const std::string& error) {
        if (!value) {
          reply({{"error", error}});
          return;
        }
        std::string text = value->is_string() ? value->get<std::string>() : "";
        const bool truncated = cut(text, textLimit);
        auto state = !alive.expired() && bench.host() ? bench.host()->tab(tab) : std::nullopt;
        reply({{"text", text},
               {"truncated", truncated},
               {"url", state ? state->address : ""},
               {"title", state ? state->title : ""}});
      });
}

void BenchPages::eval(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  auto script = Bench::text(request, "js");
  if (!script) {
    reply({{"error", "eval needs js"}});
    return;
  }
  const bool ownWorld = Bench::text(request, "world") == ownWorldKeyword;
  // The program's own world holds the browser's page scripts and their messages: a test run only.
  if (ownWorld && !Storage::isProbe()) {
    reply({{"error", "eval in the program's own world only works on a --test run"}});
    return;
  }
  WebKitWebView* page = bench.roomedPage(*id, request, reply);
  if (!page) return;
  run(page, *script, ownWorld ? programWorld : nullptr, [reply](std::optional<json> value, const std::string& error) {
    if (!value) reply({{"error", error}});
    else reply({{"value", *value}});
  });
}

void BenchPages::html(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  auto text = Bench::text(request, "html");
  auto base = Bench::text(request, "base");
  if (!text || !base) {
    reply({{"error", "html needs html and base"}});
    return;
  }
  WebKitWebView* page = bench.roomedPage(*id, request, reply);
  if (!page) return;
  webkit_web_view_load_html(page, text->c_str(), base->c_str());
  reply(bench.tabRecord(*id));
}

void BenchPages::shot(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  auto asked = Bench::text(request, "path");
  if (asked) {
    if (auto refused = BenchPicture::refusedPath(*asked)) {
      reply({{"error", *refused}});
      return;
    }
  }
  auto folder = asked ? std::optional<std::string>() : shotFolder();
  if (!asked && !folder) {
    reply({{"error", "no private folder for the picture"}});
    return;
  }
  // The default file is the program's own and is replaced; a file at a given path only when asked.
  const bool replace = !asked || Bench::boolean(request, "replace").value_or(false);
  std::string path = asked ? *asked
                           : *folder + "/" + pictureFilePrefix + bench.tabRecord(*id)["id"].get<std::string>() + ".png";
  auto width = Bench::number(request, "width");
  if (width && (!std::isfinite(*width) || *width < 1)) width.reset();
  // Scaling runs on the main loop: a huge width would hold the whole program.
  if (width) width = std::min(*width, maxShotWidth);
  struct Job {
    std::string path;
    bool replace;
    std::optional<double> width;
    Reply reply;
  };
  // A page that loaded before its window hosted it has no size yet, and WebKit makes no picture of it.
  bench.whenSized(*id, [request, job = Job{path, replace, width, reply}](WebKitWebView* page) mutable {
    if (!page) return job.reply(Bench::noTab(request));
    webkit_web_view_get_snapshot(
      page, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GError* error = nullptr;
        GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!texture) {
          job->reply({{"error", error && error->message ? error->message : "no picture"}});
          if (error) g_error_free(error);
          return;
        }
        if (job->width) {
          GdkTexture* scaled = BenchPicture::scaled(texture, *job->width);
          g_object_unref(texture);
          texture = scaled;
        }
        if (!texture) {
          job->reply({{"error", "no picture"}});
          return;
        }
        auto problem = BenchPicture::writePNG(texture, job->path, job->replace);
        const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
        g_object_unref(texture);
        if (problem) job->reply({{"error", *problem}});
        else job->reply({{"path", job->path}, {"width", w}, {"height", h}});
      },
      new Job(std::move(job)));
  });
}

}  // namespace tolva
