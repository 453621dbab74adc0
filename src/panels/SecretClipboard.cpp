/*
 * Puts a secret on the clipboard beside a hint for clipboard managers. copy() keeps a reference to
 * the provider it made in ours_ and starts a timer. When that fires, clearIfOurs() empties the
 * clipboard if the provider is still its content, and gives up the reference.
 */
#include "panels/SecretClipboard.h"

#include <gdk/gdk.h>

#include "core/Clock.h"

namespace tolva {

SecretClipboard::SecretClipboard(GdkClipboard* clipboard, Clock* clock)
    : clipboard_(GDK_CLIPBOARD(g_object_ref(clipboard))), clock_(clock) {}

SecretClipboard::~SecretClipboard() {
  clearing_.cancel();
  if (ours_) g_object_unref(ours_);
  g_object_unref(clipboard_);
}

void SecretClipboard::copy(const std::string& secret, double clearAfter) {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  g_value_set_string(&value, secret.c_str());
  GdkContentProvider* text = gdk_content_provider_new_for_value(&value);
  g_value_unset(&value);
  // Clipboard managers that honour this hint neither show nor keep the entry.
  GBytes* hint = g_bytes_new_static("secret", 6);
  GdkContentProvider* marker = gdk_content_provider_new_for_bytes("x-kde-passwordManagerHint", hint);
  g_bytes_unref(hint);
  GdkContentProvider* parts[2] = {text, marker};
  GdkContentProvider* provider = gdk_content_provider_new_union(parts, 2);  // takes both
  gdk_clipboard_set_content(clipboard_, provider);
  if (ours_) g_object_unref(ours_);
  // The clipboard took its own reference; the one from creation stays here.
  ours_ = provider;
  Clock& clock = clock_ ? *clock_ : Clock::main();
  clearing_ = clock.after(clearAfter, [this] { clearIfOurs(); });
}

// Compares the provider itself, not the text, so the same text copied by other code does not count
// as ours.
bool SecretClipboard::holdsOurs() const {
  return ours_ && gdk_clipboard_is_local(clipboard_) && gdk_clipboard_get_content(clipboard_) == ours_;
}

void SecretClipboard::clearIfOurs() {
  if (holdsOurs()) gdk_clipboard_set_content(clipboard_, nullptr);
  if (ours_) g_object_unref(ours_);
  ours_ = nullptr;
}

}  // namespace tolva
