#pragma once
#include <webkit/webkit-web-process-extension.h>

#include <nlohmann/json.hpp>

// The web process's part of the extensions' request rules and request and navigation events. The
// browser cannot answer a request synchronously, so each extension's rules come down ahead, with the
// pages they reach, in the extensions table; every request of such a page passes the rules here
// (blocked, redirected or its headers edited) and is reported to the browser, as are its frames'
// navigations (document made, DOMContentLoaded, load).
namespace RequestHook {

void start(WebKitWebProcessExtension* extension);
// The extensions table as the browser published it: {"<id>": {..., "requests": {...}}}.
void read(const nlohmann::json& table);

}  // namespace RequestHook
