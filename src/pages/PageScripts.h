#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tolva {

// One user script of a page.
struct PageScript {
  enum class World { program, page };
  std::string role;  // for tests and logs: "scroll", "middle", ...
  std::string source;
  bool atStart = false;    // document start, else document end
  bool allFrames = false;  // else the main frame only
  World world = World::program;
  // The only pages it is put in, as the engine's address patterns ("*://*.example.com/*"); empty: every page.
  // A script for one site stays out of every other page, where it would only cost the load.
  std::vector<std::string> sites;
};

// The user scripts every page of a tab gets, in their fixed order. The scripts of other areas (forms,
// hidden elements, images, the extension store, hovered links, passkeys, sponsored segments, video ads)
// are supplied by their owners through provide(); a slot without a provider is left out.
class PageScripts {
 public:
  // The settings that switch scripts on or off.
  struct Switches {
    bool autoScroll = false;
    bool showsLinks = false;
    bool sponsorBlock = false;
    bool youtubeAds = false;
    bool passkeys = false;  // the "passkeys" key of the shared defaults
  };
  enum class Slot {
    scroll = 1, veil, forms, autoScroll, swipe, images, store, links, middle, passkeyPage, passkeyBridge,
    sponsor, videoAds, hidden
  };
  using Provider = std::function<std::optional<PageScript>(const Switches&)>;

  // The list for these switches and the site's hidden-elements style text (empty: none).
  static std::vector<PageScript> list(const Switches& switches, const std::string& veils);
  // Replaces every user script of the manager with the list. Affects the next document loaded.
  static void install(WebKitUserContentManager* manager, const Switches& switches, const std::string& veils);
  static void provide(Slot slot, Provider provider);

  // The hidden-elements style script: the text reaches the page as a template literal equal to it.
  static std::string hiddenStyle(const std::string& veils);
  // `text` escaped for a template literal (backslash, backtick, dollar, in that order) and enclosed in
  // backticks.
  static std::string templateLiteral(const std::string& text);
  // A script from the program's resources folder; empty when unreadable.
  static const std::string& resource(const std::string& name);
};

}  // namespace tolva
