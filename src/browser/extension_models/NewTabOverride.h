#pragma once
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/Lifetime.h"
#include "pages/NewTabPage.h"

namespace tolva {

class Browser;
class Defaults;
class ExtensionManager;
class Tab;

// An extension's own new-tab page, shown only once the person agreed: the first blank new tab while such
// an extension runs asks once, the answer is kept per extension ("extensions.newtab.<id>"), and from then
// on new tabs open on its page while the answer is yes. Only the last running extension with such a page
// counts; one switched off or removed stops counting at once.
class NewTabOverride : public NewTabPage {
 public:
  static constexpr const char* answerPrefix = "extensions.newtab.";

  NewTabOverride(ExtensionManager& manager, Defaults& defaults);
  NewTabOverride(const NewTabOverride&) = delete;
  NewTabOverride& operator=(const NewTabOverride&) = delete;

  // The browser exists: a yes turns the blank tab that asked into the extension's page.
  void attach(Browser* browser) { browser_ = browser; }

  struct Override {
    std::string id;
    std::string url;
  };
  // The extension whose page would replace new tabs, answered or not.
  std::optional<Override> current() const;
  // The page a new tab opens on; none while the person has not said yes.
  std::optional<std::string> url() const override;
  // Asks about the blank tab just opened or brought forward, when the current extension was never asked
  // about and that tab has no question open about it yet.
  void ask(Tab& blank) override;

  // The new-tab page of a running extension; none when it is not running or has none.
  std::optional<std::string> pageOf(const std::string& id) const;
  // Only a stored true is a yes; anything stored counts as answered.
  bool allowed(const std::string& id) const;
  bool answered(const std::string& id) const;
  // The settings page's switch: stores the answer and tells the manager's watchers.
  void setAllowed(const std::string& id, bool on);

  // The question's title for an extension's name.
  static std::string questionTitle(const std::string& name);

 private:
  ExtensionManager& manager_;
  Defaults& defaults_;
  Browser* browser_ = nullptr;
  std::set<std::pair<std::string, std::string>> asking_;  // (extension, tab) with a question open
  Lifetime lifetime_;
};

}  // namespace tolva
