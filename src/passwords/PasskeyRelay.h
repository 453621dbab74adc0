#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "passwords/PasskeyGrants.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tolva {

class Passkeys;
struct PasskeyCaller;

// A page's end of passkeys: the handler "brennoPasskeys" (with reply) in the program's world, where only
// the bridge script can post. The bridge sends {message, frame}: the page's request, and the sending
// frame as the program's world saw it (with the ticket of its parent's leave); or {grant, frame}: a
// parent frame's leave for its child. Its window's focus comes from the browser.
class PasskeyRelay {
 public:
  struct Page {
    std::function<bool()> focused;  // its window is the active one
    std::function<std::optional<std::string>()> address;  // what its view shows; none without one
  };
  using Answer = std::function<void(const nlohmann::json& result, const std::string& error)>;

  PasskeyRelay(Passkeys& passkeys, Page page);
  ~PasskeyRelay();
  PasskeyRelay(const PasskeyRelay&) = delete;
  PasskeyRelay& operator=(const PasskeyRelay&) = delete;

  // Registers the handler in this content manager; false when another page's relay holds it already.
  bool attach(WebKitUserContentManager* manager);
  void detach();
  // One posted body; `answer` hears once: a result, or an error text when the body is not a request.
  void receive(const nlohmann::json& body, Answer answer);

  // The caller a body's "frame" describes, with the page's focus; none for a body of another shape.
  static std::optional<PasskeyCaller> caller(const nlohmann::json& body, bool focused);

  static constexpr const char* handlerName = "brennoPasskeys";

 private:
  Passkeys& passkeys_;
  Page page_;
  PasskeyGrants grants_;
  WebKitUserContentManager* manager_ = nullptr;
  unsigned long handler_ = 0;
};

}  // namespace tolva
