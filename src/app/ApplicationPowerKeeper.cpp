/*
 * Turns holds into GtkApplication inhibitors and hands GTK's cookie back to the caller, who must
 * keep it to end that hold; activity goes to the session's screen saver as a D-Bus call whose
 * answer is not awaited.
 */
#include "app/ApplicationPowerKeeper.h"

#include <gtk/gtk.h>

namespace tolva {

unsigned ApplicationPowerKeeper::hold(Level level, const std::string& reason) {
  const auto flags = level == Level::display
                         ? static_cast<GtkApplicationInhibitFlags>(GTK_APPLICATION_INHIBIT_IDLE | GTK_APPLICATION_INHIBIT_SUSPEND)
                         : GTK_APPLICATION_INHIBIT_SUSPEND;
  return gtk_application_inhibit(app_, nullptr, flags, reason.c_str());
}

void ApplicationPowerKeeper::release(unsigned cookie) {
  // GTK answers 0 when it could not inhibit, so a hold that failed can be released like one that
  // worked.
  if (cookie) gtk_application_uninhibit(app_, cookie);
}

void ApplicationPowerKeeper::reportActivity() {
  GDBusConnection* session = g_application_get_dbus_connection(G_APPLICATION(app_));
  if (!session) return;
  // Nothing comes back that matters: a session without the service ignores it.
  g_dbus_connection_call(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "SimulateUserActivity", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 800, nullptr, nullptr, nullptr);
}

}  // namespace tolva
