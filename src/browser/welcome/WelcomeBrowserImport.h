#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "browser/welcome/WelcomeImport.h"

namespace tolva {

class BrowserImport;

// The welcome sequence's import on the real one: the parts asked for together become one import of that
// browser, and each part is answered from its counts. While another import runs (the passwords panel's),
// they wait for it to end.
class WelcomeBrowserImport : public WelcomeImport {
 public:
  explicit WelcomeBrowserImport(BrowserImport& import);
  ~WelcomeBrowserImport() override;

  std::vector<Source> sources() override;
  void bring(const Source& source, const std::vector<Part>& parts, std::function<void(Part, Brought)> done) override;

 private:
  struct Asked {
    std::string key;
    std::vector<Part> parts;
    std::function<void(Part, Brought)> done;
  };
  void startWaiting();
  void follow();

  BrowserImport& import_;
  std::vector<Asked> waiting_;    // not started yet
  std::optional<Asked> running_;  // the import this started
  sigc::connection changed_;
};

}  // namespace tolva
