#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tolva {

// The decisions made before a page navigates and after a response arrives, as pure functions over small
// records, so the WebKit glue stays thin and every rule is testable without a page.
struct NavigationPolicy {
  enum class Decision { allow, cancel, download };
  enum class Kind { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };
  enum class Button { none, primary, middle, secondary };
  enum class Follow { none, crossToWeb, peek, openTab, openOutside };

  struct Modifiers {
    bool shift = false;
    bool command = false;  // Ctrl here
    bool option = false;   // Alt
    bool control = false;  // Super
  };

  struct Action {
    bool shouldDownload = false;  // a link with a download attribute
    std::string url;
    Kind kind = Kind::other;
    Button button = Button::none;
    Modifiers modifiers;
    // nullopt: no target frame (a new window); true: the main frame; false: a sub-frame.
    std::optional<bool> targetMainFrame = true;
    std::string pageUrl;  // the web view's current address
    bool hasTab = true;
    bool peekOpen = false;
    bool peeksLinks = false;
  };

  struct Outcome {
    Decision decision = Decision::allow;
    Follow follow = Follow::none;
    bool selectNewTab = false;     // with openTab
    bool setUpSite = false;        // reinstall per-site scripts and rules for `host`
    std::optional<std::string> host;  // lower-cased, "www." removed; nullopt when the address has none
  };

  // `intercept` is the extension sign-in hook: true ends the navigation there.
  static Outcome decide(const Action& action, const std::function<bool(const std::string&)>& intercept = {});

  struct Response {
    bool isHttp = true;
    int status = 200;
    std::string contentDisposition;
    bool canShow = true;
    bool mainFrame = true;  // the main frame's document, not a frame's inside it
    std::string method = "GET";
    bool pageLeft = false;  // the page was sent to another load after this response's began
  };
  static Decision decideResponse(const Response& response);
  // A main-frame response that becomes a download after its page was sent to another load: the engine
  // drops a download decided for a load it has left, so a plain GET is asked again as a download of its
  // own. Anything else is never sent twice.
  static bool downloadsAnew(const Response& response);

  // Handing an address to another application after a cancelled action.
  enum class Outside { nothing, openAtOnce, ask };
  static Outside outside(const Action& action, const std::string& scheme, bool hasHandler);

  // Whether a failed load shows the failure page: a cancelled load (Stop, a new navigation) and one cut
  // short by a policy change (it became a download, or the policy cancelled it) do not.
  static bool showsFailure(const std::string& domain, int code);
  // Whether a web address names a port the web keeps other services on (mail, ssh, printing…): the engine
  // never connects there and shows a blank page instead of loading it.
  static bool restrictedPort(const std::string& url);

  // Whether a page's new window is a pop-up: it gave a width or a height, else it hid the toolbar.
  struct Features {
    bool sized = false;
    std::optional<bool> toolbar;
  };
  static bool isPopup(const Features& features);

  static bool isWebScheme(const std::string& scheme);
  static bool isPageScheme(const std::string& scheme);
  // The host as site rules use it: lower-cased, one leading "www." removed.
  static std::optional<std::string> siteHost(const std::string& url);
  // The scheme, lower-cased; "" when the address has none.
  static std::string schemeOf(const std::string& url);
};

}  // namespace tolva
