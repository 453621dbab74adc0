#pragma once
#include <deque>
#include <map>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class Clock;
class ExtensionContext;
class ExtensionContexts;
class ExtensionDatabase;
class ExtensionDatabases;

// chrome.storage: the areas "local" and "sync" kept in the extension's database, "session" in memory
// until the extension unloads, and an empty read-only "managed". Arguments, quotas and error texts are
// Chrome's; onChanged reaches every page and content script of the extension with only what really
// changed.
class ExtensionStorage : public ExtensionApi {
 public:
  // Chrome's documented limits.
  static constexpr size_t localQuotaBytes = 10485760;
  static constexpr size_t sessionQuotaBytes = 10485760;
  static constexpr size_t syncQuotaBytes = 102400;
  static constexpr size_t syncQuotaBytesPerItem = 8192;
  static constexpr size_t syncMaxItems = 512;
  static constexpr size_t syncWritesPerMinute = 120;
  static constexpr size_t syncWritesPerHour = 1800;

  ExtensionStorage(ExtensionContexts& contexts, ExtensionDatabases& databases, ExtensionEvents& events, Clock& clock);
  ~ExtensionStorage() override;

  bool answers(const std::string& space) const override;
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // The extension was removed: its stored items go with it.
  void erase(const std::string& id);

 private:
  struct Area {
    bool loaded = false;
    std::map<std::string, size_t> sizes;          // key → bytes of key and JSON value, as the quotas count
    std::map<std::string, std::string> memory;    // the session area's values (JSON text)
  };
  struct Store {
    std::map<std::string, Area> areas;
    bool sessionOpenToContentScripts = false;
    std::deque<double> syncWrites;  // monotonic times of the sync area's writes in the last hour
    bool reported = false;          // a database failure was reported on the context once
  };

  using Items = std::map<std::string, std::string>;
  std::string run(const ExtensionCall& call, const std::string& area, ExtensionContext& context, nlohmann::json& result);
  // Loads the sizes of an area on first use; an error text when the database fails.
  std::optional<std::string> load(const std::string& id, const std::string& area, Area& into);
  std::optional<Items> read(const std::string& id, const std::string& area, const std::optional<std::vector<std::string>>& keys,
                            std::string& error);
  bool store(const std::string& id, const std::string& area, const Items& put, const std::vector<std::string>& remove,
             bool clearFirst, std::string& error);
  std::optional<std::string> quotaError(const std::string& area, const ExtensionContext& context, const Area& current,
                                        const std::map<std::string, size_t>& newSizes);
  std::optional<std::string> rateError(Store& store);
  void announce(const std::string& id, const std::string& area, const nlohmann::json& changes);
  void unloaded(const std::string& id);

  ExtensionContexts& contexts_;
  ExtensionDatabases& databases_;
  ExtensionEvents& events_;
  Clock& clock_;
  std::map<std::string, Store> stores_;
  sigc::connection unloadedConnection_;
};

}  // namespace tolva
