#pragma once
#include <webkit/webkit-web-process-extension.h>

// The web process's half of the extension API. It gives the API to extension pages (the page world of a
// chrome-extension frame) and to content scripts (the world "ext-<id>" in any frame), and nowhere else.
// Every call leaves with what this process knows of its sender: the frame's id, address and place, and the
// world; the browser answers through the message's reply. What the browser sends a page (events,
// messages, port traffic) arrives as a page message and is handed to the matching worlds of its frames.
namespace ExtensionWorlds {

// `data` is the initialisation data the browser set (the loaded extensions), or null.
void start(WebKitWebProcessExtension* extension, GVariant* data);
// The world "ext-<id>" of a loaded extension (the one its content scripts run in), or null.
WebKitScriptWorld* worldOf(const char* extensionId);

}  // namespace ExtensionWorlds
