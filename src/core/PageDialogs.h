#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

class Tab;

// The questions a page makes the browser ask: small modal windows over the window that shows the page.
// The window installs the GTK implementation; tests answer through their own.
class PageDialogs {
 public:
  virtual ~PageDialogs() = default;

  struct Question {
    std::string title;
    std::string detail;
    std::vector<std::string> buttons;         // first is the default
    bool warning = false;
    std::optional<std::string> field;         // a text field with this starting text (prompt)
    std::string placeholder;                  // shown in the empty field
    bool credentials = false;                 // a name and a password field (sign-in)
    std::optional<std::string> check;         // a check box with this label, off at first
  };
  struct Reply {
    int button = -1;  // index into buttons; -1 when closed without one
    std::string text;
    std::string user;
    std::string password;
    bool checked = false;   // the check box, however the question ended
    bool closeTab = false;  // the person closed the tab from the question (Ctrl+W)
  };

  // `tab` may be null (no tab); `done` is called exactly once.
  virtual void ask(Tab* tab, const Question& question, std::function<void(const Reply&)> done) = 0;
  // The tab is closing: its open questions end unanswered (their `done` runs now).
  virtual void dismiss(Tab* tab) = 0;
  // Files for an upload field; none when cancelled.
  virtual void chooseFiles(Tab* tab, bool folders, bool several,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  // Where to save a download; none when cancelled.
  virtual void chooseSaveFile(const std::string& name, const std::filesystem::path& folder,
                              std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace tolva
