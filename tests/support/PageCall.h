#pragma once
#include <string>

#include <nlohmann/json.hpp>

typedef struct _WebKitWebView WebKitWebView;

namespace tolva::test {

// Runs `body` as an async function in the view's main frame, in the named script world (none: the page's
// own), and answers its result as JSON; a thrown error comes back as {"thrown": message}. Fails the test
// when no answer comes.
nlohmann::json callInPage(WebKitWebView* view, const std::string& body, const char* world = nullptr);

}  // namespace tolva::test
