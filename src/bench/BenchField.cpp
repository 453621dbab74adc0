/*
 * Types text into the browser's address field piece by piece and times each insertion. A request
 * first brings the field up, then half a second later its text widget is looked up and a shared
 * Typing record starts the run. Each step inserts one part, waits for the main loop to rest, notes
 * the timings and schedules the next. When the parts run out the reply goes out, or with "go" the
 * text is submitted first and the tab's loading is watched. The pending callbacks keep the record
 * alive between steps.
 */
#include "bench/BenchField.h"

#include <gtk/gtk.h>

#include <memory>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchKeys.h"

using nlohmann::json;

namespace tolva {

std::vector<std::string> BenchField::parts(const std::string& text, bool typeEach) {
  // "abc" gives one part, "abc", or with typeEach the three parts "a", "b" and "c".
  if (!typeEach) return {text};
  return BenchKeys::characters(text);
}

GtkWidget* BenchField::findAddressField(GtkWidget* root) {
  if (!root) return nullptr;
  // Both tests count: the match must be the GtkText itself, which has the "insert-at-cursor"
  // signal and is what the window reports as its focus.
  if (GTK_IS_TEXT(root) && gtk_widget_has_css_class(root, "tolva-address-field")) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = findAddressField(child)) return found;
  return nullptr;
}

namespace {

// One "field" request on its way: the parts, the widget, and the pairs timed so far.
struct Typing {
  Bench* bench = nullptr;
  BenchHost* host = nullptr;
  std::vector<std::string> parts;
  GtkWidget* field = nullptr;  // held until the report
  bool go = false;
  BenchField::Reply reply;
  json pairs = json::array();
  // Index of the part to insert next; equal to parts.size() once all are in.
  size_t next = 0;
  Typing() = default;
  Typing(const Typing&) = delete;
  Typing& operator=(const Typing&) = delete;
  ~Typing() {
    if (field) g_object_unref(field);
  }
};

void report(const std::shared_ptr<Typing>& typing) {
  BenchHost* host = typing->host;
  json out{{"field", gtk_editable_get_text(GTK_EDITABLE(typing->field))},
           {"typed", host->typed()},
           {"offers", host->offerKeys()},
           {"ms", typing->pairs}};
  auto current = host->activeTab();
  if (!typing->go || !current) {
    typing->reply(out);
    return;
  }
  // Read before submitting, so it tells whether the page existed beforehand.
  out["viewWasBuilt"] = host->builtPage(*current) != nullptr;
  const double start = Bench::now();
  // Stays -1 when no loading was seen by the time of the reply.
  auto loading = std::make_shared<double>(-1);
  auto stop = host->watchLoading(*current, [loading, start](bool on) {
    // Only the first true counts, so later reloads leave the figure alone.
    if (on && *loading < 0) *loading = (Bench::now() - start) * 1000.0;
  });
  host->submitTyped();
  out["returned"] = (Bench::now() - start) * 1000.0;
  Bench& bench = *typing->bench;
  auto reply = typing->reply;
  bench.whenIdle(start, [&bench, out, loading, stop, reply](double rested) mutable {
    out["rested"] = rested;
    bench.later(1000, [out, loading, stop, reply]() mutable {
      if (stop) stop();
      out["loading"] = *loading;
      reply(out);
    });
  });
}

void typeNext(const std::shared_ptr<Typing>& typing) {
  // Compares pointers only, so a host that has been replaced is not called.
  if (typing->bench->host() != typing->host) return;
  if (typing->next >= typing->parts.size()) {
    report(typing);
    return;
  }
  const std::string& part = typing->parts[typing->next++];
  const double start = Bench::now();
  // As a typed key: over the selection (the completion the field left selected), at the caret.
  gtk_editable_delete_selection(GTK_EDITABLE(typing->field));
  g_signal_emit_by_name(typing->field, "insert-at-cursor", part.c_str());
  const double insert = (Bench::now() - start) * 1000.0;
  typing->bench->whenIdle(start, [typing, insert](double idle) {
    // One pair per part: the insertion alone, then whenIdle's figure counted from the same start.
    typing->pairs.push_back({insert, idle});
    // The next part from a fresh turn of the loop, not from within this callback.
    typing->bench->later(0, [typing] { typeNext(typing); });
  });
}

}  // namespace

void BenchField::field(Bench& bench, const json& request, const Reply& reply) {
  auto text = Bench::text(request, "text");
  if (!text || text->empty()) {
    reply({{"error", "field needs some text"}});
    return;
  }
  BenchHost* host = bench.host();
  auto pieces = parts(*text, Bench::boolean(request, "type").value_or(false));
  const bool go = Bench::boolean(request, "go").value_or(false);
  if (host->showsOmnibox()) host->focusAddress();
  else host->editAddress();
  bench.later(500, [&bench, host, pieces, go, reply] {
    if (bench.host() != host) return;
    GtkWindow* window = host->mainWindow();
    GtkWidget* field = window ? findAddressField(GTK_WIDGET(window)) : nullptr;
    // The field takes typing only while it holds the keyboard focus.
    if (!field || gtk_window_get_focus(window) != field) {
      reply({{"error", "the address field has no editor"}});
      return;
    }
    auto typing = std::make_shared<Typing>();
    typing->bench = &bench;
    typing->host = host;
    typing->parts = pieces;
    typing->field = GTK_WIDGET(g_object_ref(field));
    typing->go = go;
    typing->reply = reply;
    typeNext(typing);
  });
}

}  // namespace tolva
