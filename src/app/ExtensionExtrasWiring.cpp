/*
 * Builds the handlers for several extension call namespaces and plugs them into the extension call
 * dispatcher as two groups; the first is itself a table that finds its handler by namespace. The
 * monitors and handlers are owned here while the dispatcher gets raw pointers, so the destructor
 * unplugs both groups before the members go.
 */
#include "app/ExtensionExtrasWiring.h"

#include <gdk/gdk.h>
#include <giomm/dbusconnection.h>

#include "app/ApplicationPowerKeeper.h"
#include "app/ExtensionTabsWiring.h"
#include "app/ExtensionWiring.h"
#include "app/MonitorScreens.h"
#include "app/TolvaApp.h"
#include "app/Wiring.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"
#include "browser/extension_models/ExtensionTabAdapters.h"
#include "browser/extension_calls/IdleCalls.h"
#include "browser/extension_calls/NamespaceCalls.h"
#include "browser/extension_calls/PowerCalls.h"
#include "browser/extension_calls/SearchCalls.h"
#include "browser/extension_calls/SystemInfoCalls.h"
#include "browser/extension_calls/TabPositionCalls.h"
#include "browser/TabSleep.h"
#include "extensions/engine/ExtensionEngine.h"
#include "platform/SessionIdleMonitor.h"

namespace tolva {

namespace {

// Ctrl held on the keyboard now: a search then opens in a new tab, as a bookmark does.
bool ctrlHeld() {
  // Each step falls back to null, so a program without a display, seat or keyboard counts as Ctrl
  // not held.
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
  return keyboard && (gdk_device_get_modifier_state(keyboard) & GDK_CONTROL_MASK) != 0;
}

}  // namespace

ExtensionExtrasWiring::ExtensionExtrasWiring(TolvaApp& app, ExtensionWiring& extensions, ExtensionTabsWiring& tabs,
                                             Wiring& wiring)
    : extensions_(extensions) {
  // The application may have no session bus connection; the monitor is then made with null, as
  // gobj() can only be asked of a connection that exists.
  idle_ = std::make_unique<SessionIdleMonitor>(app.get_dbus_connection() ? app.get_dbus_connection()->gobj() : nullptr);
  power_ = std::make_unique<ApplicationPowerKeeper>(app.gobj());
  ExtensionTabAdapters& adapters = tabs.adapters();
  // The open tabs are fetched anew each time the function runs, so tabs opened after construction
  // are counted. The adapters are captured by reference and must outlive this handler.
  tabCalls_ = std::make_unique<TabPositionCalls>([&adapters] { return adapters.openTabs(); },
                                                 [&wiring](Tab& tab) {
                                                   // The sleeper is looked up when a tab is to be put
                                                   // to sleep; while there is none, the request does
                                                   // nothing.
                                                   if (TabSleep* sleep = wiring.sleep()) sleep->sleep(tab);
                                                 });
  // The function is passed rather than its result, so that Ctrl can be read when a search is made.
  searchCalls_ = std::make_unique<SearchCalls>(ctrlHeld);
  idleCalls_ = std::make_unique<IdleCalls>(*idle_);
  // A hold ends with the extension's run: switched off, removed or reloaded.
  powerCalls_ = std::make_unique<PowerCalls>(*power_, extensions.engine().contexts().unloaded());
  tabExtras_ = std::make_unique<NamespaceCalls>();
  tabExtras_->add("tabs", *tabCalls_);
  tabExtras_->add("search", *searchCalls_);
  tabExtras_->add("idle", *idleCalls_);
  tabExtras_->add("power", *powerCalls_);
  systemCalls_ = std::make_unique<SystemInfoCalls>(MachineFacts::read, MonitorScreens::list);
  // Plugged in last, when the table already holds its four namespaces.
  extensions.calls().plug(BrowserCallDispatcher::Group::tabExtras, tabExtras_.get());
  extensions.calls().plug(BrowserCallDispatcher::Group::systemInfo, systemCalls_.get());
}

ExtensionExtrasWiring::~ExtensionExtrasWiring() {
  // The dispatcher is not owned here and still holds the raw pointers. This body runs before the
  // members are destroyed, so both are cleared while their targets exist.
  extensions_.calls().plug(BrowserCallDispatcher::Group::tabExtras, nullptr);
  extensions_.calls().plug(BrowserCallDispatcher::Group::systemInfo, nullptr);
}

}  // namespace tolva
