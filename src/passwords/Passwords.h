#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "core/Timer.h"
#include "passwords/Login.h"

namespace tolva {

class Clock;

// The list of saved logins shown under a focused sign-in box.
struct Suggesting {
  struct Spot {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Spot&) const = default;
  };
  std::string tab;  // id of the tab whose box has focus
  Spot spot;        // the box, in the page area's coordinates
  std::vector<Login> logins;  // at most five, most recently used first
  std::string host;           // the page's host in the store's form
  bool clear = false;         // the page came over plain http
  int marked = -1;            // the row the arrow keys marked, or none
  bool operator==(const Suggesting&) const = default;
};

// The question whether to keep a sent password.
struct Offer {
  Login login;           // as sent; no last use
  bool changed = false;  // replaces the saved password of the same account
  bool operator==(const Offer&) const = default;
};

// One site of the passwords panel.
struct SiteRow {
  std::string host;
  std::vector<Login> logins;  // sorted by user
  bool operator==(const SiteRow&) const = default;
};

// The browser's side of saved passwords: the list under sign-in boxes, filling, the save question, the
// panel's list and its commands. Keyring work runs through `run` (a worker thread in the program), and
// its results come back on the main loop.
class Passwords {
 public:
  enum class Filled { yes, no, elsewhere };
  // What a page's tab tells and does for this model; filled in by the browser.
  struct Hooks {
    std::function<std::string()> activeTab;  // id of the selected tab
    std::function<std::optional<std::string>(const std::string& tab)> address;  // none when the tab is gone
    // Fills the page of a tab; the page checks again that it is still `host` over the expected scheme.
    std::function<void(const std::string& tab, const std::string& user, const std::string& password,
                       const std::string& host, bool clear, std::function<void(Filled)> done)>
        fill;
    std::function<bool()> fillsPasswords = [] { return true; };
    std::function<bool()> savesPasswords = [] { return true; };
    std::function<bool()> savingHeldByExtension = [] { return false; };
    std::function<void(const std::string&)> announce = [](const std::string&) {};
    // Device-owner check: answers yes, or no with the reason shown to the person (empty: cancelled).
    std::function<void(const std::string& reason, std::function<void(bool, const std::string&)>)> askOwner;
    std::function<void(const std::string&)> copySecret;  // puts a password on the clipboard
  };
  using Runner = std::function<void(std::function<void()> work, std::function<void()> done)>;

  explicit Passwords(Hooks hooks, Runner run = {}, Clock* clock = nullptr);
  ~Passwords();

  const std::optional<Suggesting>& suggesting() const { return suggesting_; }
  const std::optional<Offer>& offering() const { return offering_; }
  const std::vector<Login>& saved() const { return saved_; }
  const std::string& searchText() const { return searchText_; }
  bool passwordsShown() const { return managing_; }

  // A sign-in box of a tab gained focus (a spot) or lost it (none).
  void onLoginFields(const std::string& tab, std::optional<Suggesting::Spot> spot);
  void withdrawSuggestion(const std::string& tab);
  void tabSelected();  // any selection hides the list
  void fill(const Login& picked);  // a row of the list was picked
  // The arrow keys mark the next (+1) or previous (-1) row, round the list; Return picks the marked row.
  void moveSuggestion(int step);
  void pickSuggestion();

  // A sent sign-in settled; host in the store's form.
  void onFormSubmitted(const std::string& tab, bool privateTab, const std::string& host, const std::string& user,
                       const std::string& password, bool clear);
  void savePassword();
  void neverSavePassword();
  void dismissOffer();
  static std::string question(const Offer& offer);

  void setManaging(bool on);
  void setSearchText(const std::string& text);
  void reload();
  std::vector<SiteRow> matchingLogins() const;
  static std::vector<SiteRow> matchingLogins(const std::vector<Login>& saved, const std::string& searchText);
  void keep(const std::string& host, const std::string& user, const std::string& password);
  void forget(const Login& login);
  void copyPassword(const Login& login);
  void importCSV(const std::string& text);
  // Reads a chosen export as UTF-8 text and imports it; a file that is not text is refused with a toast.
  void importCSVFile(const std::string& path);
  void announce(const std::string& text) { hooks_.announce(text); }
  // Logins read from another browser: saved through the keyring (a saved login used more recently stays),
  // never-save hosts merged into the list; then `done` with what happened, and the list reloads.
  struct Imported {
    int saved = 0;
    int kept = 0;     // the saved login was used more recently
    int refused = 0;  // the keyring said no
  };
  void importFrom(const std::vector<Login>& logins, const std::vector<std::string>& never,
                  std::function<void(Imported)> done);

  sigc::signal<void()> suggestingChanged;
  sigc::signal<void()> offeringChanged;
  sigc::signal<void()> savedChanged;
  sigc::signal<void()> searchTextChanged;
  sigc::signal<void()> managingChanged;

 private:
  struct PageWhere {
    std::string host;
    bool clear = false;
  };
  static std::optional<PageWhere> where(const std::string& address);
  void setSuggesting(std::optional<Suggesting> value);
  void setOffering(std::optional<Offer> value);
  void background(std::function<void()> work, std::function<void()> done);

  Hooks hooks_;
  Runner run_;
  Clock* clock_;
  std::optional<Suggesting> suggesting_;
  std::optional<Offer> offering_;
  std::optional<std::string> pickedInto_;
  Timer lowering_;
  std::vector<Login> saved_;
  std::string searchText_;
  bool managing_ = false;
  unsigned long focusToken_ = 0;
  Lifetime lifetime_;
};

}  // namespace tolva
