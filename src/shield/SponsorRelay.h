#pragma once
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Lifetime.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tolva {

class SponsorSegments;

// Answers the sponsor-skip page script: its "brennoSponsor" messages (in the "Tolva" world) ask for a
// video's segments, and the reply is the list of {start, end} objects, empty on any failure. The
// categories are read at message time, so a changed setting counts from the next question on.
class SponsorRelay {
 public:
  using Categories = std::function<std::set<std::string>()>;
  SponsorRelay(SponsorSegments& segments, Categories categories);
  ~SponsorRelay();
  SponsorRelay(const SponsorRelay&) = delete;
  SponsorRelay& operator=(const SponsorRelay&) = delete;

  // Registers the handler with reply in this content manager (once per manager).
  void attach(WebKitUserContentManager* manager);
  // The reply to one message body; `reply` hears once.
  void answer(const nlohmann::json& body, std::function<void(nlohmann::json)> reply);

  static constexpr const char* handlerName = "brennoSponsor";

 private:
  static void detached(void* data, void* manager);
  SponsorSegments& segments_;
  Categories categories_;
  std::set<WebKitUserContentManager*> managers_;
  Lifetime lifetime_;
};

}  // namespace tolva
