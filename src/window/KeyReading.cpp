/*
 * Turns a toolkit key press into the KeyPress that the key rules read. from() maps the modifiers,
 * sorts out the special keys and records the typed character, then asks unshifted() which key it
 * was. That searches the display's keymap entries for the hardware code, so its answer does not
 * depend on the modifiers held.
 */
#include "window/KeyReading.h"

namespace tolva {

namespace {

std::string utf8(gunichar c) {
  // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeroed buffer supplies it.
  char buffer[8] = {};
  g_unichar_to_utf8(g_unichar_tolower(c), buffer);
  return buffer;
}

bool plainLatin(gunichar c) { return c > 0x20 && c < 0x7f; }

}  // namespace

std::string KeyReading::unshifted(GdkDisplay* display, guint keycode, int layout) {
  if (!display) return {};
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  int count = 0;
  if (!gdk_display_map_keycode(display, keycode, &keys, &keyvals, &count)) return {};
  gunichar own = 0, latin = 0;
  int latinLayout = -1;
  for (int i = 0; i < count; ++i) {
    // Level 0 is what the key types with no modifier held.
    if (keys[i].level != 0) continue;
    gunichar c = gdk_keyval_to_unicode(keyvals[i]);
    if (!c) continue;
    if (keys[i].group == layout) own = c;
    // The lowest-numbered layout wins whatever order the entries come in: after a match on layout
    // 2, one on layout 1 replaces it.
    if (plainLatin(c) && (latinLayout < 0 || keys[i].group < latinLayout)) {
      latin = c;
      latinLayout = keys[i].group;
    }
  }
  g_free(keys);
  g_free(keyvals);
  // A Latin layout's own key counts as it is (ü stays ü); a Cyrillic or Greek key is known by the Latin
  // character it carries on the other layout, as the keyboard's key caps show both.
  if (own) {
    GUnicodeScript script = g_unichar_get_script(own);
    // With US as layout 0 and Russian as the active layout 1, the key typing ф also has a Latin a,
    // so it reads as a. Digits and punctuation are of the common script and stay as they are.
    if (script == G_UNICODE_SCRIPT_LATIN || script == G_UNICODE_SCRIPT_COMMON || !latin) return utf8(own);
  }
  return latin ? utf8(latin) : std::string();
}

KeyPress KeyReading::from(const GdkEvent* constEvent, guint keyval, guint keycode, GdkModifierType state) {
  // The toolkit's getters take no const event, though they change nothing.
  GdkEvent* event = const_cast<GdkEvent*>(constEvent);
  KeyPress key;
  auto has = [state](GdkModifierType m) { return (state & m) == m; };
  key.shift = has(GDK_SHIFT_MASK);
  key.option = has(GDK_ALT_MASK);
  key.command = has(GDK_CONTROL_MASK);
  key.control = has(GDK_SUPER_MASK);
  switch (keyval) {
    case GDK_KEY_Escape: key.special = KeyPress::Special::escape; break;
    case GDK_KEY_Tab:
    // X11 layouts commonly send this keyval for Shift+Tab; shift is already set from the state.
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      key.special = KeyPress::Special::tab;
      // Ctrl+Tab is the desktop's tab-cycling chord.
      if (key.command) {
        key.command = false;
        key.control = true;
      }
      break;
    case GDK_KEY_Left: key.special = KeyPress::Special::left; break;
    case GDK_KEY_Right: key.special = KeyPress::Special::right; break;
    case GDK_KEY_F5: key.special = KeyPress::Special::f5; break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: key.special = KeyPress::Special::up; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: key.special = KeyPress::Special::down; break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: key.special = KeyPress::Special::enter; break;
    default: break;
  }
  // Unlike the key field below, this keeps the effect of Shift: Shift+1 on a US layout gives !
  // here and 1 there.
  if (gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval))) key.characters = utf8(c);
  const bool pressed = event && gdk_event_get_event_type(event) == GDK_KEY_PRESS;
  GdkDisplay* display = event ? gdk_event_get_display(event) : gdk_display_get_default();
  // Without a press event to ask, the key is looked up on layout 0.
  key.key = unshifted(display, keycode, pressed ? static_cast<int>(gdk_key_event_get_layout(event)) : 0);
  key.digit = KeyPress::digitForCode(keycode);
  if (const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval))) key.name = name;
  key.code = keycode;
  key.time = event ? gdk_event_get_time(event) : 0;
  return key;
}

}  // namespace tolva
