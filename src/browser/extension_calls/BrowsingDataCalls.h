#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "core/Lifetime.h"

namespace tolva {

class History;
class SiteDataRemover;

// browsingData.* for extensions: Chrome's data keys mapped onto the kinds of website data the shared
// store keeps, removed since a time or for given sites, and browsing history removed since a time.
class BrowsingDataCalls : public BrowserCallGroup {
 public:
  // What one removal asks for, read from Chrome's arguments.
  struct Removal {
    double since = 0;                               // seconds since 1970; 0 is everything
    std::optional<std::vector<std::string>> hosts;  // given sites; `since` then no longer applies
    unsigned kinds = 0;                             // SiteDataRemover::Kind bits
    bool history = false;
  };

  explicit BrowsingDataCalls(SiteDataRemover& remover) : remover_(remover) {}
  ~BrowsingDataCalls() override { lifetime_.end(); }

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The fixed answer of browsingData.settings.
  static nlohmann::json settings();
  // The data key of a per-type member: "browsingData.removeLocalStorage" → "localStorage".
  static std::string keyOf(const std::string& api);
  // The kinds of website data one Chrome key stands for; 0 for keys with none ("history", "passwords").
  static unsigned kindsOf(const std::string& key);
  // Options (first argument) and data to remove (a dictionary of key to boolean; others dropped).
  static Removal removal(const nlohmann::json& options, const nlohmann::json& dataToRemove);
  // Forgets every visit last made at or after `since`, whether or not the history panel lists it.
  static void removeHistory(History& history, double since);

 private:
  SiteDataRemover& remover_;
  Lifetime lifetime_;
};

}  // namespace tolva
