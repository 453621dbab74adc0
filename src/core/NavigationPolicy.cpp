/*
 * Judges navigations and responses from small records, touching no page and keeping no state
 * between calls. decide() settles the action and may leave a Follow for the caller to carry out;
 * for openOutside, outside() then says whether the address is handed over, asked about or dropped.
 * decideResponse() judges what came back, and downloadsAnew() builds on its answer. Schemes are
 * compared in lower case, as schemeOf() returns them.
 */
#include "core/NavigationPolicy.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "core/UrlBits.h"

namespace tolva {

namespace {

std::string lower(std::string s) {
  // The unsigned char matters: tolower() is undefined for the negative values a plain char can
  // hold, as in UTF-8 bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  // A blank string has to end here, since substr() from npos would throw.
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace

std::string NavigationPolicy::schemeOf(const std::string& url) {
  char* scheme = g_uri_parse_scheme(url.c_str());
  if (!scheme) return "";
  std::string out = lower(scheme);
  g_free(scheme);
  return out;
}

bool NavigationPolicy::isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool NavigationPolicy::isPageScheme(const std::string& scheme) {
  static const std::array<const char*, 8> schemes = {"http", "https", "file", "about", "data", "blob",
                                                     "chrome-extension", "webkit-extension"};
  return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

std::optional<std::string> NavigationPolicy::siteHost(const std::string& url) {
  // Relaxed parsing forgives small errors in the address; one that still fails to parse gives
  // nullopt.
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED),
                          nullptr);
  if (!uri) return std::nullopt;
  const char* h = g_uri_get_host(uri);
  std::optional<std::string> host;
  if (h && *h) {
    std::string s = lower(h);
    if (s.rfind("www.", 0) == 0) s = s.substr(4);
    host = s;
  }
  // h points into uri, so the host is copied before this release.
  g_uri_unref(uri);
  return host;
}

// The first rule that matches wins, so their order is part of the behaviour. Downloads and
// addresses without a scheme return before intercept is asked.
NavigationPolicy::Outcome NavigationPolicy::decide(const Action& a,
                                                   const std::function<bool(const std::string&)>& intercept) {
  Outcome out;
  if (a.shouldDownload) {
    out.decision = Decision::download;
    return out;
  }
  if (a.url.empty()) return out;
  std::string scheme = schemeOf(a.url);
  if (scheme.empty()) return out;

  if (intercept && intercept(a.url)) {
    out.decision = Decision::cancel;
    return out;
  }
  // A new window counts like the main frame; only a sub-frame is left out.
  bool mainOrNew = !a.targetMainFrame.has_value() || *a.targetMainFrame;
  bool web = isWebScheme(scheme);
  bool link = a.kind == Kind::linkActivated;

  if (web && mainOrNew && a.hasTab && a.pageUrl.rfind("chrome-extension:", 0) == 0) {
    out.decision = Decision::cancel;
    out.follow = Follow::crossToWeb;
    return out;
  }
  if (link && a.button == Button::middle) {
    out.decision = Decision::cancel;
    return out;
  }
  const auto& m = a.modifiers;
  // Peeking takes Shift alone. Shift with command falls through to the next rule, which opens a
  // tab and selects it.
  if (a.peeksLinks && link && web && m.shift && !m.control && !m.option && !m.command && a.hasTab &&
      !a.peekOpen) {
    out.decision = Decision::cancel;
    out.follow = Follow::peek;
    return out;
  }
  if (link && web && m.command) {
    out.decision = Decision::cancel;
    out.follow = Follow::openTab;
    out.selectNewTab = m.shift;
    return out;
  }
  if (mainOrNew && a.hasTab) {
    out.setUpSite = true;
    out.host = siteHost(a.url);
  }
  if (isPageScheme(scheme)) return out;
  out.decision = Decision::cancel;
  out.follow = Follow::openOutside;
  return out;
}

NavigationPolicy::Decision NavigationPolicy::decideResponse(const Response& r) {
  // Redirect statuses pass before the headers count, so a 302 marked as an attachment is not
  // saved.
  if (r.isHttp && r.status >= 300 && r.status <= 399) return Decision::allow;
  // " Attachment; filename=a.zip" also matches, once trimmed and lower-cased.
  if (r.isHttp && lower(trim(r.contentDisposition)).rfind("attachment", 0) == 0) return Decision::download;
  return r.canShow ? Decision::allow : Decision::download;
}

bool NavigationPolicy::downloadsAnew(const Response& r) {
  return r.pageLeft && r.mainFrame && r.method == "GET" && decideResponse(r) == Decision::download;
}

NavigationPolicy::Outside NavigationPolicy::outside(const Action& a, const std::string& scheme, bool hasHandler) {
  // A sub-frame may reach another application only through a clicked link; this holds even when a
  // handler exists.
  if (a.targetMainFrame.has_value() && !*a.targetMainFrame && a.kind != Kind::linkActivated)
    return Outside::nothing;
  if (!hasHandler) return Outside::nothing;
  if (a.kind == Kind::linkActivated && (scheme == "mailto" || scheme == "tel")) return Outside::openAtOnce;
  return Outside::ask;
}

bool NavigationPolicy::showsFailure(const std::string& domain, int code) {
  if (code == -999) return false;
  if (domain == "WebKitNetworkError" && code == 302) return false;  // cancelled
  // The code counts only together with its domain: 102 from elsewhere still shows the failure
  // page.
  if ((domain == "WebKitPolicyError" || domain == "WebKitErrorDomain") && code == 102) return false;
  return true;
}

bool NavigationPolicy::restrictedPort(const std::string& url) {
  // The web's list of ports a browser does not fetch from.
  static constexpr int bad[] = {0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,
                                37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,
                                110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,
                                427,  465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,  556,
                                563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045,
                                4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
  if (!isWebScheme(schemeOf(url))) return false;
  auto port = UrlBits::port(url);
  // An address for which UrlBits finds no port is never restricted.
  return port && std::find(std::begin(bad), std::end(bad), *port) != std::end(bad);
}

bool NavigationPolicy::isPopup(const Features& f) {
  // A size decides alone, even with the toolbar shown; an unstated toolbar does not count as
  // hidden.
  if (f.sized) return true;
  return f.toolbar.has_value() && !*f.toolbar;
}

}  // namespace tolva
