/*
 * Takes one reading of the session's lock and idle time through a chain of D-Bus calls, each
 * started by the callback of the one before. The lock is asked first on the system bus, then the
 * idle time on the session bus, with a second service tried when the first gives no number. A
 * failed step leaves its value unset and the chain goes on, so the caller gets whatever could be
 * learned. One heap object carries the reading from step to step until finish delivers and deletes
 * it.
 */
#include "platform/SessionIdleMonitor.h"

#include <gio/gio.h>

#include <memory>

namespace tolva {

namespace {

// One reading under way: the lock from the system bus, then the idle time from the session bus.
struct Asking {
  // Tells finish whether the monitor still exists; when it has expired, the answer is dropped.
  std::weak_ptr<bool> alive;
  GDBusConnection* session = nullptr;  // a reference of its own
  std::function<void(IdleMonitor::Reading)> done;
  IdleMonitor::Reading reading;
  ~Asking() {
    if (session) g_object_unref(session);
  }
};

// Takes ownership, so the object is deleted whether or not `done` is called. Each path through the
// callbacks must reach this once and leave the object alone afterwards.
void finish(Asking* asking) {
  std::unique_ptr<Asking> owned(asking);
  if (!owned->alive.expired() && owned->done) owned->done(owned->reading);
}

// The reply's first value as an unsigned number; none for an error or another shape.
std::optional<std::uint64_t> number(GObject* source, GAsyncResult* result) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    g_error_free(error);
    return std::nullopt;
  }
  std::optional<std::uint64_t> value;
  // The two idle services answer in different widths, 64 bits from Mutter and 32 from the screen
  // saver, and both are read here.
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(t)"))) {
    guint64 v = 0;
    g_variant_get(reply, "(t)", &v);
    value = v;
  } else if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) {
    guint32 v = 0;
    g_variant_get(reply, "(u)", &v);
    value = v;
  }
  g_variant_unref(reply);
  return value;
}

void screenSaverAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* asking = static_cast<Asking*>(data);
  // KDE's screen saver service counts in milliseconds, as GNOME's idle monitor does.
  if (auto ms = number(source, result)) asking->reading.idleSeconds = static_cast<double>(*ms) / 1000.0;
  finish(asking);
}

void mutterAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* asking = static_cast<Asking*>(data);
  // A number ends the chain here, even 0; only a missing one leads to the screen saver.
  if (auto ms = number(source, result)) {
    asking->reading.idleSeconds = static_cast<double>(*ms) / 1000.0;
    finish(asking);
    return;
  }
  g_dbus_connection_call(asking->session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "GetSessionIdleTime", nullptr, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, SessionIdleMonitor::askTimeout, nullptr, screenSaverAnswered,
                         asking);
}

void askIdle(Asking* asking) {
  // Without a session bus the reading ends with the lock state alone.
  if (!asking->session) return finish(asking);
  g_dbus_connection_call(asking->session, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                         "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, SessionIdleMonitor::askTimeout, nullptr, mutterAnswered, asking);
}

void lockAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* asking = static_cast<Asking*>(data);
  GError* error = nullptr;
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
    // Properties.Get wraps the value in a variant of its own, which has to be opened and released
    // separately. A value that is not a boolean leaves the lock unknown.
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    if (boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN)) asking->reading.locked = g_variant_get_boolean(boxed);
    if (boxed) g_variant_unref(boxed);
    g_variant_unref(reply);
  } else {
    g_error_free(error);
  }
  // Asked whether or not the lock was learned.
  askIdle(asking);
}

void systemBusReady(GObject*, GAsyncResult* result, gpointer data) {
  auto* asking = static_cast<Asking*>(data);
  GError* error = nullptr;
  GDBusConnection* system = g_bus_get_finish(result, &error);
  if (!system) {
    g_error_free(error);
    askIdle(asking);
    return;
  }
  // "auto" is the caller's own session.
  g_dbus_connection_call(system, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                         "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, SessionIdleMonitor::askTimeout, nullptr, lockAnswered, asking);
  // The pending call keeps its own reference to the connection, so this one can go at once.
  g_object_unref(system);
}

}  // namespace

SessionIdleMonitor::SessionIdleMonitor(GDBusConnection* session) : session_(session) {
  if (session_) g_object_ref(session_);
}

// Readings under way hold their own references to the session bus, so releasing this one does not
// cut them off.
SessionIdleMonitor::~SessionIdleMonitor() {
  lifetime_.end();
  if (session_) g_object_unref(session_);
}

// Returns at once; `done` runs later from the main loop, never inside this call. The three
// questions are asked one after another, so with 800 ms each they can take up to 2.4 seconds,
// besides the wait for the bus.
void SessionIdleMonitor::read(std::function<void(Reading)> done) {
  auto* asking = new Asking;
  asking->alive = lifetime_.token();
  asking->session = session_ ? static_cast<GDBusConnection*>(g_object_ref(session_)) : nullptr;
  asking->done = std::move(done);
  g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, systemBusReady, asking);
}

}  // namespace tolva
