/*
 * Finds elements in a tab's page and clicks, fills or submits them. Three of the commands share
 * one path: find the tab, get its page, run a script that does the work and answers "ok" or a
 * reason. The fourth waits until the page is on screen, asks a script for the element's centre,
 * and turns that point into root window coordinates for a click through the X server. Its steps
 * run in later callbacks, so the page is held by reference and the bench is watched through its
 * weak token.
 */
#include "bench/BenchElements.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <functional>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPages.h"
#include "bench/BenchRoom.h"

// Xlib last: its macros clash with everything else.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

using nlohmann::json;

namespace tolva {

// JSON quoting also serves as JavaScript quoting: a"b becomes "a\"b". Bytes that are not valid
// UTF-8 turn into the replacement character instead of throwing, and text that still cannot be
// written becomes an empty literal.
std::string BenchElements::literal(const std::string& text) {
  try {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const json::exception&) {
    return "\"\"";
  }
}

// A selector starting with "text=" is compared with the trimmed, lower-cased label of buttons and
// links, so "text= Sign In" finds a button reading "SIGN IN"; the first match in document order
// wins. Any other selector goes to querySelector. The element is scrolled into view before it is
// measured, because the rectangle is relative to the viewport. A left edge of 100 and a width of
// 40 give x = 120; no match gives null.
std::string BenchElements::findScript(const std::string& selector) {
  return "(() => { const s = " + literal(selector) +
         ";\n"
         "  let el = null;\n"
         "  if (s.startsWith('text=')) {\n"
         "    const want = s.slice(5).trim().toLowerCase();\n"
         "    for (const c of document.querySelectorAll('button, a, [role=button], input[type=submit]')) {\n"
         "      const own = (c.innerText || c.value || '').trim().toLowerCase();\n"
         "      if (own === want) { el = c; break; }\n"
         "    }\n"
         "  } else {\n"
         "    el = document.querySelector(s);\n"
         "  }\n"
         "  if (!el) return null;\n"
         "  el.scrollIntoView({ block: 'center', inline: 'nearest' });\n"
         "  const r = el.getBoundingClientRect();\n"
         "  return [r.left + r.width / 2, r.top + r.height / 2];\n"
         "})()";
}

// The selector and the value go in as literals, but the command is pasted between quotes as it is,
// so it must stay a plain word. Whatever is neither "click" nor "submit" fills the element with
// the value. For form fields the value goes through the prototype's setter, since page frameworks
// may put their own on the element, and the input and change events then tell the page about it.
std::string BenchElements::actScript(const std::string& command, const std::string& selector,
                                     const std::string& value) {
  return "(() => { const s = " + literal(selector) + "; const v = " + literal(value) + "; const cmd = '" + command +
         "';\n"
         "  const el = document.querySelector(s);\n"
         "  if (!el) return 'nothing matches ' + s;\n"
         "  if (el.scrollIntoView) el.scrollIntoView({ block: 'center', inline: 'nearest' });\n"
         "  if (cmd === 'click') { if (el.focus) el.focus(); el.click(); return 'ok'; }\n"
         "  if (cmd === 'submit') {\n"
         "    const form = el.tagName === 'FORM' ? el : (el.form || el.closest('form'));\n"
         "    if (!form) return 'no form around ' + s;\n"
         "    if (form.requestSubmit) form.requestSubmit(); else form.submit();\n"
         "    return 'ok';\n"
         "  }\n"
         "  if (el.focus) el.focus();\n"
         "  if (el.isContentEditable) {\n"
         "    el.textContent = v;\n"
         "    el.dispatchEvent(new InputEvent('input', { bubbles: true, data: v, inputType: 'insertText' }));\n"
         "    return 'ok';\n"
         "  }\n"
         "  const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;\n"
         "  const d = Object.getOwnPropertyDescriptor(proto, 'value');\n"
         "  if (d && d.set) d.set.call(el, v); else el.value = v;\n"
         "  el.dispatchEvent(new Event('input', { bubbles: true }));\n"
         "  el.dispatchEvent(new Event('change', { bubbles: true }));\n"
         "  return 'ok';\n"
         "})()";
}

// Keeps the order of the request, which is the order the keys are pressed in: ["cmd", "shift"]
// gives Control, then Shift. Unknown words are skipped.
std::vector<unsigned long> BenchElements::modifierKeys(const json& mods) {
  std::vector<unsigned long> keys;
  if (!mods.is_array()) return keys;
  // One entry that is not a string voids the whole list, so the click goes out with no modifiers.
  // It also keeps get<std::string>() below from throwing.
  for (const auto& word : mods)
    if (!word.is_string()) return {};
  for (const auto& word : mods) {
    const auto text = word.get<std::string>();
    if (text == "shift") keys.push_back(XK_Shift_L);
    else if (text == "cmd") keys.push_back(XK_Control_L);  // the Command key's role is Control's here
    else if (text == "opt") keys.push_back(XK_Alt_L);
  }
  return keys;
}

namespace {

// The shared body of the three script commands. The command name serves both as the script's
// branch and as the start of the error text.
void act(const char* command, Bench& bench, const json& request, const BenchElements::Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  auto selector = Bench::text(request, "selector");
  if (!selector) {
    reply({{"error", std::string(command) + " needs a selector"}});
    return;
  }
  // The reply is handed over as well, so nothing is answered here when no page comes back.
  WebKitWebView* page = bench.roomedPage(*id, request, reply);
  if (!page) return;
  const std::string value = Bench::text(request, "text").value_or("");
  BenchPages::run(page, BenchElements::actScript(command, *selector, value), nullptr,
                  [reply](std::optional<json> result, const std::string& error) {
                    if (!result) {
                      reply({{"error", error}});
                      return;
                    }
                    // The script returns "ok" or a sentence saying what was missing, which becomes
                    // the error as it stands. A result that is not a string reads as "?" and so
                    // counts as an error too.
                    const std::string said = result->is_string() ? result->get<std::string>() : "?";
                    if (said == "ok") reply({{"ok", true}});
                    else reply({{"error", said}});
                  });
}

// Sends a left click at a point of the page through the X server, as a user's click arrives.
bool clickAt(Bench& bench, WebKitWebView* page, double x, double y, const std::vector<unsigned long>& mods) {
  // XTest works on X windows only, so on any other backend, such as Wayland, this gives up before
  // touching anything.
  GtkNative* native = gtk_widget_get_native(GTK_WIDGET(page));
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
  // The page reports CSS pixels; a zoomed page draws each of them larger in the view.
  const double zoom = webkit_web_view_get_zoom_level(page);
  // At zoom 1.5 a page point of x = 200 lies 300 units into the widget. The translation then makes
  // it relative to the window's widget.
  double wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(page), GTK_WIDGET(native), x * zoom, y * zoom, &wx, &wy))
    return false;
  double sx = 0, sy = 0;
  // The window's widget may start inside its surface, for instance past a drawn shadow; this
  // offset is added below to get surface coordinates.
  gtk_native_get_surface_transform(native, &sx, &sy);
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const Window xid = gdk_x11_surface_get_xid(surface);
  const bool inRoom = bench.hasRoom() && GTK_WIDGET(native) == GTK_WIDGET(bench.room().window());
  if (inRoom) {  // the pointer cannot reach the room off screen: bring it in for the click
    bench.room().placeAt(0, 0);
    XRaiseWindow(display, xid);
    // The server must have handled the move before the translation below asks where the window is,
    // or the click would land at the old place.
    XSync(display, False);
  }
  int rx = 0, ry = 0;
  Window child = 0;
  // XTest moves the pointer in root window coordinates, so the point inside the window is
  // converted first; the fractions are cut off.
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), static_cast<int>(wx + sx),
                        static_cast<int>(wy + sy), &rx, &ry, &child);
  // Modifiers go down before the button and come up after it in reverse order, so the click
  // arrives with all of them held and none stays pressed.
  for (unsigned long key : mods) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
  XTestFakeMotionEvent(display, -1, rx, ry, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  for (auto it = mods.rbegin(); it != mods.rend(); ++it)
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, 0);
  XSync(display, False);
  // The toolkit reads the events after this returns; the room stays in reach until it surely has.
  if (inRoom) {
    // The timer may outlive the bench, so its pointer is used only while the token still lives.
    // The pair is freed by the source's destroy callback.
    std::weak_ptr<int> alive = bench.token();
    auto* job = new std::pair<Bench*, std::weak_ptr<int>>(&bench, alive);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 3000,
        [](gpointer data) -> gboolean {
          auto* held = static_cast<std::pair<Bench*, std::weak_ptr<int>>*>(data);
          if (!held->second.expired() && held->first->hasRoom()) held->first->room().hideAway();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::pair<Bench*, std::weak_ptr<int>>*>(data); });
  }
  return true;
}

}  // namespace

void BenchElements::click(Bench& bench, const json& request, const Reply& reply) { act("click", bench, request, reply); }
void BenchElements::type(Bench& bench, const json& request, const Reply& reply) { act("type", bench, request, reply); }
void BenchElements::submit(Bench& bench, const json& request, const Reply& reply) {
  act("submit", bench, request, reply);
}

namespace {

// Whether the page is drawn in a mapped window, where a click can reach it.
bool onScreen(WebKitWebView* page) {
  GtkNative* native = gtk_widget_get_native(GTK_WIDGET(page));
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  return gtk_widget_get_mapped(GTK_WIDGET(page)) && surface && gdk_surface_get_mapped(surface);
}

// Runs then(true) once the page is on screen, or then(false) after ten seconds without: a page whose
// window is still on its way (a loaded machine, just after start) has no layout of its real size yet,
// so where an element sits can only be asked after that.
struct ShownWait {
  std::weak_ptr<int> alive;
  WebKitWebView* page;  // held
  std::function<void(bool)> then;
  // One try every 100 ms, so 100 tries make the ten seconds.
  int triesLeft = 100;
};

gboolean checkShown(gpointer data) {
  auto* wait = static_cast<ShownWait*>(data);
  // With the bench gone, the wait ends without calling then, whose captures refer to the bench.
  if (wait->alive.expired()) return G_SOURCE_REMOVE;
  const bool shown = onScreen(wait->page);
  // The hundredth miss brings the counter to 0 and falls through to then(false), so a wait that
  // runs its course calls then once.
  if (!shown && --wait->triesLeft > 0) return G_SOURCE_CONTINUE;
  wait->then(shown);
  return G_SOURCE_REMOVE;
}

// Calls back at once, before returning, when the page is already on screen; otherwise from the
// main loop. Callers must cope with both.
void whenShown(Bench& bench, WebKitWebView* page, std::function<void(bool)> then) {
  if (onScreen(page)) return then(true);
  auto* wait = new ShownWait{bench.token(), page, std::move(then)};
  // Keeps the page alive between tries; the destroy callback drops this reference however the
  // timer ends.
  g_object_ref(page);
  g_timeout_add_full(G_PRIORITY_DEFAULT, 100, checkShown, wait, [](gpointer data) {
    auto* held = static_cast<ShownWait*>(data);
    g_object_unref(held->page);
    delete held;
  });
}

}  // namespace

void BenchElements::tap(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  auto selector = Bench::text(request, "selector");
  if (!id || !selector) {
    reply(Bench::noTab(request));
    return;
  }
  WebKitWebView* page = bench.roomedPage(*id, request, reply);
  if (!page) return;
  const auto mods = modifierKeys(request.contains("mods") ? request["mods"] : json());
  const std::string wanted = *selector;
  std::weak_ptr<int> alive = bench.token();
  whenShown(bench, page, [&bench, alive, page, wanted, mods, reply](bool shown) {
    if (!shown) {
      reply({{"error", "the page is not on screen to click in"}});
      return;
    }
    // The wait's own reference ends with its timer, so the script call needs one of its own.
    g_object_ref(page);
    BenchPages::run(page, findScript(wanted), nullptr,
                    [&bench, alive, page, wanted, mods, reply](std::optional<json> result, const std::string& error) {
                      // Takes over that reference and releases it on every way out of the
                      // callback.
                      std::unique_ptr<WebKitWebView, void (*)(WebKitWebView*)> held(
                          page, [](WebKitWebView* p) { g_object_unref(p); });
                      if (!result) {
                        reply({{"error", error}});
                        return;
                      }
                      // The script's null for "no element" fails this test and becomes NAN, which
                      // the check below turns into "nothing matches".
                      const bool pair = result->is_array() && result->size() == 2 && (*result)[0].is_number() &&
                                        (*result)[1].is_number();
                      const double cx = pair ? (*result)[0].get<double>() : NAN;
                      const double cy = pair ? (*result)[1].get<double>() : NAN;
                      // A centre that is not a finite number is treated as no element at all.
                      if (alive.expired() || !std::isfinite(cx) || !std::isfinite(cy)) {
                        reply({{"error", "nothing matches " + wanted}});
                        return;
                      }
                      // The page may have been hidden while the script ran, so it is checked again
                      // just before the click.
                      if (!onScreen(page) || !clickAt(bench, page, cx, cy, mods)) {
                        reply({{"error", "the page is not on screen to click in"}});
                        return;
                      }
                      // The point is reported in CSS pixels, before zoom, with the fraction cut
                      // off: 120.7 is answered as 120.
                      reply({{"ok", true},
                             {"at", {static_cast<long>(std::trunc(cx)), static_cast<long>(std::trunc(cy))}}});
                    });
  });
}

}  // namespace tolva
