#pragma once
#include <functional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "browser/WelcomeImport.h"
#include "core/Lifetime.h"

namespace tolva {

class BrowserImport;

// The welcome sequence's import on the real one: the parts asked for in one turn of the main loop become
// one import of that browser, and each part is answered from its counts. While another import runs (the
// passwords panel's), the parts wait for it to end.
class WelcomeBrowserImport : public WelcomeImport {
 public:
  explicit WelcomeBrowserImport(BrowserImport& import);
  ~WelcomeBrowserImport() override;

  std::vector<Source> sources() override;
  void bring(const Source& source, Part part, std::function<void(Brought)> done) override;

 private:
  struct Asked {
    std::string key;
    Part part;
    std::function<void(Brought)> done;
  };
  void startWaiting();
  void follow();

  BrowserImport& import_;
  std::vector<Asked> waiting_;  // not started yet
  std::vector<Asked> running_;  // in the import this started
  bool scheduled_ = false;
  sigc::connection changed_;
  Lifetime lifetime_;
};

}  // namespace tolva
