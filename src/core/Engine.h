#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// The search engines a typed search can go to, plus one the user defines by a query template in which
// every "%s" stands for the encoded query.
enum class Engine { google, duckduckgo, bing, ecosia, startpage, kagi, brave, qwant, custom };

const char* rawValue(Engine engine);
// Only an exact raw value names an engine.
std::optional<Engine> engineFromRaw(const std::string& raw);
// Every engine in menu order.
const std::vector<Engine>& allEngines();

// The display name; for the custom engine, the template's host without "www.", or "Google" when the
// template is unusable. `custom` is the user's template and matters only for the custom engine.
std::string engineName(Engine engine, const std::string& custom);
// The query template; the custom engine falls back to Google's when its template is unusable.
std::string engineTemplate(Engine engine, const std::string& custom);

// The characters a query keeps as they are; everything else is percent-encoded as UTF-8.
inline constexpr const char* engineUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// The search URL for a query, or nullopt for a blank query or a template that is no URL. The query is
// encoded before it goes in, so "&", "#", "+" and the like reach the engine as data.
std::optional<std::string> searchURL(const std::string& query, const std::string& templ);
// The lower-cased host of a usable custom template: it holds "%s" outside the host and is http(s).
std::optional<std::string> customEngineHost(const std::string& templ);

}  // namespace tolva
