#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "platform/ChromiumSource.h"

namespace tolva {

class Bookmarks;
class Favicons;
class History;
class Passwords;

// Bringing in another browser's bookmarks, history, site icons and saved passwords in one step. The
// reading runs off the main loop; the stores are changed on it. The passwords panel's import section and
// the welcome sequence show it. One import at a time.
class BrowserImport {
 public:
  struct Stores {
    Bookmarks* bookmarks = nullptr;
    History* history = nullptr;
    Favicons* favicons = nullptr;
    Passwords* passwords = nullptr;
  };
  // Runs `work` off the main loop and `done` back on it.
  using Runner = std::function<void(std::function<void()> work, std::function<void()> done)>;
  // Finds the browsers that can be read; the machine's by default.
  using Finder = std::function<std::vector<ChromiumSource>()>;

  // Which parts to bring in; site icons come with bookmarks or history.
  struct Parts {
    bool bookmarks = true;
    bool history = true;
    bool passwords = true;
    bool operator==(const Parts&) const = default;
  };

  struct Counts {
    std::string source;
    Parts parts;                // what was asked for
    std::size_t bookmarks = 0;  // links read (folders not counted)
    std::size_t pages = 0;      // history entries read
    std::size_t icons = 0;      // site icons taken in (hosts that had none)
    int passwords = 0;          // logins saved
    int kept = 0;               // saved logins used more recently than the imported ones
    int never = 0;              // never-save rows, skipped
    int undecryptable = 0;      // rows whose password would not decrypt
    int keyless = 0;            // rows that need the browser's key, which the keyring did not give
    bool unreadable = false;    // no profile's saved logins could be read
    // Profiles whose file of that kind is there but could not be read.
    int bookmarksUnread = 0;
    int historyUnread = 0;
    int passwordsUnread = 0;
    bool operator==(const Counts&) const = default;
  };

  static constexpr std::size_t historyLimit = 3000;
  static constexpr std::size_t iconLimit = 400;

  explicit BrowserImport(Stores stores, Runner run = {}, Finder find = {});
  ~BrowserImport();
  BrowserImport(const BrowserImport&) = delete;
  BrowserImport& operator=(const BrowserImport&) = delete;

  // The browsers offered now, looked for afresh on every call.
  std::vector<ChromiumSource> sources() const;
  // The line told when an import ends; `summary` unless the one who started it words it.
  using Telling = std::function<std::string(const Counts&)>;
  // Starts bringing in those parts of that browser (everything unless told); false while another import
  // runs or for an unknown name.
  bool start(const std::string& name);
  bool start(const std::string& name, Parts parts, Telling tell = {});
  // The browser being read, if any.
  const std::optional<std::string>& importing() const { return importing_; }
  // What the last import brought in.
  const std::optional<Counts>& last() const { return last_; }
  // Sent when an import starts and when it ends.
  sigc::signal<void()> changed;

  // The counts as one line for the person.
  static std::string summary(const Counts& counts);
  // What the passwords panel tells of its own import: how many passwords came, or why none could.
  static std::string passwordsSummary(const Counts& counts);

 private:
  struct Read;
  void finish(const std::shared_ptr<Read>& read);
  Stores stores_;
  Runner run_;
  Finder find_;
  std::optional<std::string> importing_;
  std::optional<Counts> last_;
  Lifetime lifetime_;
};

}  // namespace tolva
