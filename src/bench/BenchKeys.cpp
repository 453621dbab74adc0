#include "bench/BenchKeys.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <pango/pango.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPages.h"
#include "browser/KeyRules.h"

// Xlib last: its macros clash with everything else.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>
// X names its event types as macros; the key press here is the browser's own.
#undef KeyPress
#undef KeyRelease

using nlohmann::json;

namespace tolva {

std::optional<int> BenchKeys::keyCode(const json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value <= 65535) return static_cast<int>(value);
  } else if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    if (value >= 0 && value <= 65535) return static_cast<int>(value);
  }
  return std::nullopt;  // 12.5 and "12" are no key codes
}

std::variant<BenchKeys::Press, std::string> BenchKeys::readPress(const json& request) {
  const std::string refusal = "press needs a key code and the characters it types";
  auto code = keyCode(request, "code");
  if (!code) return refusal;
  auto chars = Bench::text(request, "chars");
  if (!chars) return refusal;
  Press press;
  press.code = *code;
  press.chars = *chars;
  auto mods = request.find("mods");
  if (mods != request.end() && mods->is_array() &&
      std::all_of(mods->begin(), mods->end(), [](const json& word) { return word.is_string(); })) {
    for (const auto& word : *mods) {
      const auto text = word.get<std::string>();
      if (text == "cmd") press.command = true;
      else if (text == "shift") press.shift = true;
      else if (text == "ctrl") press.control = true;
      else if (text == "opt") press.option = true;
      else if (text == "repeat") press.repeat = true;
    }
  }
  return press;
}

std::uint16_t BenchKeys::keyCodeFor(const std::string& character) {
  // The letter keys of the ANSI layout, a to z.
  static const std::uint16_t letters[26] = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                            45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
  gchar* folded = g_utf8_strdown(character.c_str(), static_cast<gssize>(character.size()));
  const std::string lower = folded ? folded : "";
  g_free(folded);
  if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') return letters[lower[0] - 'a'];
  return 49;
}

std::vector<std::string> BenchKeys::characters(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty() || !g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) {
    if (!text.empty()) out.push_back(text);
    return out;
  }
  const glong count = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
  std::vector<PangoLogAttr> attrs(static_cast<size_t>(count) + 1);
  pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, pango_language_from_string("en"),
                      attrs.data(), static_cast<int>(attrs.size()));
  const char* start = text.c_str();
  const char* p = start;
  for (glong i = 1; i <= count; ++i) {
    const char* next = g_utf8_next_char(p);
    if (attrs[static_cast<size_t>(i)].is_cursor_position || i == count) {
      out.emplace_back(start, next);
      start = next;
    }
    p = next;
  }
  return out;
}

namespace {

struct Stroke {
  KeyCode code = 0;
  bool shift = false;
};

// The X key that types this character, with Shift when it sits on the key's upper level; none when the
// keyboard map has no key for it.
std::optional<Stroke> strokeFor(Display* display, KeySym sym) {
  if (sym == NoSymbol) return std::nullopt;
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return std::nullopt;
  Stroke stroke{code, false};
  if (XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym)
    stroke.shift = true;
  return stroke;
}

KeySym symFor(const std::string& character) {
  if (character.empty()) return NoSymbol;
  if (g_utf8_strlen(character.c_str(), -1) != 1) return NoSymbol;  // no single key types a cluster
  const gunichar c = g_utf8_get_char_validated(character.c_str(), -1);
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return NoSymbol;
  if (c == '\n' || c == '\r') return XK_Return;
  if (c == '\t') return XK_Tab;
  return gdk_unicode_to_keyval(c);
}

// The keys that have no character of their own, by their key code.
KeySym symForCode(int code) {
  switch (code) {
    case 36: return XK_Return;
    case 76: return XK_KP_Enter;
    case 48: return XK_Tab;
    case 51: return XK_BackSpace;
    case 53: return XK_Escape;
    case 117: return XK_Delete;
    case 115: return XK_Home;
    case 119: return XK_End;
    case 116: return XK_Prior;
    case 121: return XK_Next;
    case 123: return XK_Left;
    case 124: return XK_Right;
    case 125: return XK_Down;
    case 126: return XK_Up;
    default: return NoSymbol;
  }
}

Display* xDisplayOf(GtkWidget* widget, Window* xid) {
  GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return nullptr;
  if (xid) *xid = gdk_x11_surface_get_xid(surface);
  return gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
}

// With no window manager nothing hands out the keyboard: the window takes it itself.
void takeKeyboard(Display* display, Window xid) {
  XSetInputFocus(display, xid, RevertToParent, CurrentTime);
}

void sendStroke(Display* display, const Stroke& stroke, const std::vector<KeySym>& mods) {
  std::vector<KeyCode> held;
  for (KeySym mod : mods)
    if (KeyCode code = XKeysymToKeycode(display, mod)) held.push_back(code);
  if (stroke.shift) held.push_back(XKeysymToKeycode(display, XK_Shift_L));
  for (KeyCode code : held) XTestFakeKeyEvent(display, code, True, 0);
  XTestFakeKeyEvent(display, stroke.code, True, 0);
  XTestFakeKeyEvent(display, stroke.code, False, 0);
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, 0);
}

// Keys lent to characters the keyboard map has no key for (an accented letter on an English layout): a key
// with nothing on it types the character for the time of one command, as a layout that has it would; the
// keys get their emptiness back afterwards.
class LentKeys {
 public:
  explicit LentKeys(Display* display) : display_(display) {}
  LentKeys(const LentKeys&) = delete;
  LentKeys& operator=(const LentKeys&) = delete;
  ~LentKeys() {
    if (lent_.empty()) return;
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (const auto& [sym, code] : lent_) XChangeKeyboardMapping(display_, code, 2, none, 1);
    XSync(display_, False);
  }

  // The stroke of a key that now types the character; none when no key is free.
  std::optional<Stroke> lend(KeySym sym) {
    if (sym == NoSymbol) return std::nullopt;
    if (auto it = lent_.find(sym); it != lent_.end()) return Stroke{it->second, false};
    int first = 0, last = 0;
    XDisplayKeycodes(display_, &first, &last);
    int perKey = 0;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perKey);
    if (!map) return std::nullopt;
    std::optional<KeyCode> free;
    // From the top: the highest codes are the ones no keyboard has.
    for (int code = last; code >= first && !free; --code) {
      bool empty = true;
      for (int level = 0; level < perKey && empty; ++level)
        if (map[(code - first) * perKey + level] != NoSymbol) empty = false;
      bool taken = false;
      for (const auto& [s, c] : lent_) taken = taken || c == code;
      if (empty && !taken) free = static_cast<KeyCode>(code);
    }
    XFree(map);
    if (!free) return std::nullopt;
    KeySym both[2] = {sym, sym};  // the same character with Shift or without
    XChangeKeyboardMapping(display_, *free, 2, both, 1);
    XSync(display_, False);
    lent_[sym] = *free;
    return Stroke{*free, false};
  }

 private:
  Display* display_;
  std::map<KeySym, KeyCode> lent_;
};

std::string shortId(const std::optional<std::string>& id) {
  if (!id) return "";
  std::string text = id->substr(0, 8);
  for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
  return text;
}

}  // namespace

void BenchKeys::press(Bench& bench, const json& request, const Reply& reply) {
  auto read = readPress(request);
  if (auto* refusal = std::get_if<std::string>(&read)) {
    reply({{"error", *refusal}});
    return;
  }
  const Press press = std::get<Press>(read);
  GtkWindow* window = bench.host() ? bench.host()->mainWindow() : nullptr;
  Window xid = 0;
  if (Display* display = xDisplayOf(GTK_WIDGET(window), &xid)) {
    KeySym sym = symForCode(press.code);
    if (sym == NoSymbol) {
      auto chars = characters(press.chars);
      if (chars.size() == 1) sym = symFor(chars.front());
      // With a modifier held the key is named by its lower case; Shift is said by "mods".
      if (press.command || press.control || press.option) {
        KeySym lower = sym, upper = sym;
        XConvertCase(sym, &lower, &upper);
        sym = lower;
      }
    }
    if (auto stroke = strokeFor(display, sym)) {
      std::vector<KeySym> mods;
      if (press.command || press.control) mods.push_back(XK_Control_L);  // Command's role is Control's here
      if (press.option) mods.push_back(XK_Alt_L);
      if (press.shift) mods.push_back(XK_Shift_L);
      if (press.shift) stroke->shift = false;
      gtk_window_present(window);
      takeKeyboard(display, xid);
      sendStroke(display, *stroke, mods);
      XSync(display, False);
    }
  }
  BenchHost* host = bench.host();
  bench.later(400, [&bench, host, reply] {
    reply({{"active", bench.host() == host && host ? shortId(host->activeTab()) : ""}});
  });
}

namespace {

// Counts the typed keys that the page let go by unused, so that they reached its window.
struct Typing {
  std::set<guint> keyvals;
  long sentBack = 0;
  GtkEventController* monitor = nullptr;
  GtkWidget* window = nullptr;  // held while the monitor is on it
  std::unique_ptr<LentKeys> lent;  // until the keys typed have been read
};

gboolean countUnused(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
  auto* typing = static_cast<Typing*>(data);
  if (typing->keyvals.count(gdk_keyval_to_lower(keyval))) ++typing->sentBack;
  return FALSE;
}

}  // namespace

void BenchKeys::key(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  auto text = Bench::text(request, "text");
  if (!id || !text) {
    reply(Bench::noTab(request));
    return;
  }
  WebKitWebView* page = bench.roomedPage(*id, request, reply);
  if (!page) return;
  BenchHost* host = bench.host();
  const long quietedBefore = host->keysQuieted();
  auto typing = std::make_shared<Typing>();
  Window xid = 0;
  Display* display = xDisplayOf(GTK_WIDGET(page), &xid);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page));
  if (display && root) {
    typing->window = GTK_WIDGET(g_object_ref(root));
    typing->monitor = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(typing->monitor, GTK_PHASE_BUBBLE);
    g_signal_connect(typing->monitor, "key-pressed", G_CALLBACK(countUnused), typing.get());
    gtk_widget_add_controller(typing->window, typing->monitor);
    if (GTK_IS_WINDOW(root)) gtk_window_present(GTK_WINDOW(root));
    gtk_widget_grab_focus(GTK_WIDGET(page));
    takeKeyboard(display, xid);
    typing->lent = std::make_unique<LentKeys>(display);
    for (const auto& character : characters(*text)) {
      auto stroke = strokeFor(display, symFor(character));
      if (!stroke) stroke = typing->lent->lend(symFor(character));
      if (!stroke) continue;  // no key types it, and none is free to lend
      typing->keyvals.insert(gdk_keyval_to_lower(static_cast<guint>(symFor(character))));
      sendStroke(display, *stroke, {});
    }
    XSync(display, False);
  }
  const std::string typed = *text;
  bench.later(500, [&bench, host, typing, typed, quietedBefore, reply] {
    if (typing->monitor) {
      gtk_widget_remove_controller(typing->window, typing->monitor);
      g_object_unref(typing->window);
      typing->monitor = nullptr;
    }
    typing->lent.reset();
    const long quieted = bench.host() == host && host ? host->keysQuieted() - quietedBefore : 0;
    reply({{"typed", typed}, {"sentBackUnused", typing->sentBack}, {"quieted", quieted}});
  });
}

std::optional<BenchKeys::Equivalent> BenchKeys::readEquivalent(const json& request) {
  auto chars = Bench::text(request, "chars");
  auto code = keyCode(request, "code");
  if (!chars || !code) return std::nullopt;
  Equivalent out{*chars, *code, false};
  // Only Shift may join: the chord always carries Command.
  auto mods = request.find("mods");
  if (mods != request.end() && mods->is_array() &&
      std::all_of(mods->begin(), mods->end(), [](const json& word) { return word.is_string(); }))
    for (const auto& word : *mods)
      if (word.get<std::string>() == "shift") out.shift = true;
  return out;
}

void BenchKeys::keyeq(Bench& bench, const json& request, const Reply& reply) {
  const std::string refusal = "keyeq needs a loaded tab, the characters and the key code";
  BenchHost* host = bench.host();
  auto current = host->activeTab();
  WebKitWebView* page = current ? host->builtPage(*current) : nullptr;
  GtkRoot* root = page ? gtk_widget_get_root(GTK_WIDGET(page)) : nullptr;
  auto wanted = readEquivalent(request);
  if (!page || !root || !GTK_IS_WINDOW(root) || !wanted) {
    reply({{"error", refusal}});
    return;
  }
  gtk_widget_grab_focus(GTK_WIDGET(page));

  // The chord as the key controller would see it, and the X key that types it.
  Window xid = 0;
  Display* display = xDisplayOf(GTK_WIDGET(page), &xid);
  auto chars = characters(wanted->chars);
  KeySym sym = chars.size() == 1 ? symFor(chars.front()) : NoSymbol;
  if (sym != NoSymbol) {
    KeySym lower = sym, upper = sym;
    XConvertCase(sym, &lower, &upper);
    sym = lower;
  }
  std::optional<Stroke> stroke = display ? strokeFor(display, sym) : std::nullopt;
  if (!stroke) {
    reply({{"error", "no event"}});
    return;
  }
  KeyPress press;
  gchar* folded = g_utf8_strdown(wanted->chars.c_str(), static_cast<gssize>(wanted->chars.size()));
  press.characters = folded ? folded : "";
  g_free(folded);
  press.command = true;
  press.shift = wanted->shift;
  press.code = stroke->code;
  press.time = 0;  // never the time of a real key, so the page's copy below is a press of its own

  using Flag = BenchHost::Flag;
  const auto now = [host](Flag which) { return host->flag(which).value_or(false); };
  const bool finding = now(Flag::finding), editing = now(Flag::editing), folded0 = now(Flag::folded);

  std::string firstPass = "varnel";
  auto taken = host->runKeyHandler(press);
  if (taken && !*taken) {
    // The browser let it go: the page gets the chord as a real key, through the window.
    firstPass = "page";
    gtk_window_present(GTK_WINDOW(root));
    takeKeyboard(display, xid);
    std::vector<KeySym> mods{XK_Control_L};
    if (wanted->shift) mods.push_back(XK_Shift_L);
    stroke->shift = false;
    sendStroke(display, *stroke, mods);
    XSync(display, False);
  }
  const std::string id = *current;
  auto pairs = [host, finding, editing, folded0, firstPass](const std::string& saw) {
    const auto now = [host](Flag which) { return host->flag(which).value_or(false); };
    return json{{"firstPass", firstPass},
                {"pageSaw", saw},
                {"finding", {finding, now(Flag::finding)}},
                {"fieldUp", {editing, now(Flag::editing)}},
                {"folded", {folded0, now(Flag::folded)}}};
  };
  // A sent key reaches the page when the machine gets to it: ask the page until it has seen one or
  // five seconds have gone; a chord the browser kept is read once, after the same short settling.
  auto look = std::make_shared<std::function<void(int)>>();
  // The pending steps hold the poll; it holds only a weak hand on itself, so it ends with the last step.
  *look = [&bench, host, id, pairs, reply, self = std::weak_ptr(look), sent = firstPass == "page"](int left) {
    auto look = self.lock();
    if (!look || bench.host() != host) return;
    WebKitWebView* shown = host->builtPage(id);
    if (!shown) {
      reply(pairs(""));
      return;
    }
    BenchPages::run(shown, "JSON.stringify(window.__keys || [])", nullptr,
                    [&bench, pairs, reply, look, sent, left](std::optional<json> value, const std::string&) {
                      std::string saw = value && value->is_string() ? value->get<std::string>() : "";
                      if (sent && (saw.empty() || saw == "[]") && left > 0) {
                        bench.later(100, [look, left] { (*look)(left - 1); });
                        return;
                      }
                      reply(pairs(saw));
                    });
  };
  bench.later(600, [look] { (*look)(44); });
}

}  // namespace tolva
