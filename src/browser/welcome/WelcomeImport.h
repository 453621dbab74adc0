#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tolva {

// What the welcome sequence asks of an import from another browser installed here: which browsers can be
// read, and bringing one part of one of them over. The real import lives elsewhere and is handed in by the
// composition root; without one, nothing is listed and nothing is claimed.
class WelcomeImport {
 public:
  enum class Part { passwords, bookmarks, history };

  // One browser that can be read: the name shown to the person and the importer's own key for it.
  struct Source {
    std::string name;
    std::string key;
    bool operator==(const Source&) const = default;
  };

  // How one part ended. `count` is what was read (bookmarks, places) or stored (passwords); `unread` the
  // profiles whose file of that part is there but could not be read.
  struct Brought {
    enum class ImportError { none, noPassphrase, unreadable };
    long count = 0;
    ImportError trouble = ImportError::none;
    long unread = 0;
    long undecryptable = 0;  // passwords the browser's key in the keyring did not open
  };

  virtual ~WelcomeImport() = default;

  // The browsers found now, in the importer's fixed order.
  virtual std::vector<Source> sources() = 0;
  // Brings the parts over together and then calls `done` once for each part, on the main loop (it may call
  // it before returning). Passwords already saved here and newer than the imported ones stay as they are.
  virtual void bring(const Source& source, const std::vector<Part>& parts, std::function<void(Part, Brought)> done) = 0;
};

}  // namespace tolva
