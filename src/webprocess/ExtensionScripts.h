#pragma once
#include <webkit/webkit-web-process-extension.h>

// Scripts and style sheets an extension puts into a page on demand (scripting.executeScript, insertCSS):
// the browser asks which frames a page has, checks the extension's access to each, and sends what to run
// in which frames; this side runs it only in a frame that still shows the address the browser checked.
namespace ExtensionScripts {

void start(WebKitWebProcessExtension* extension);

}  // namespace ExtensionScripts
