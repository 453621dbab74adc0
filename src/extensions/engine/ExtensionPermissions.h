#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionContext;
class ExtensionContexts;

// chrome.permissions over the context's grants: contains/getAll read them; request asks the browser's
// delegate (through ExtensionContexts) for what the manifest lists and the extension does not hold yet, and
// only during a user gesture; remove gives back optional permissions. onAdded and onRemoved tell the
// extension what changed.
class ExtensionPermissions : public ExtensionApi {
 public:
  ExtensionPermissions(ExtensionContexts& contexts, ExtensionEvents& events);
  ~ExtensionPermissions() override;

  bool answers(const std::string& space) const override { return space == "permissions"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // {permissions: [...], origins: [...]} the context holds now.
  static nlohmann::json held(const ExtensionContext& context);

 private:
  struct Request {
    std::set<std::string> permissions;
    std::set<std::string> origins;
  };
  // Reads {permissions, origins}; an error text when the shape or a name is wrong.
  static std::string parse(const nlohmann::json& value, const std::string& method, Request& into);
  static bool holdsOrigin(const ExtensionContext& context, const std::string& origin);
  void request(ExtensionContext& context, const ExtensionCall& call, const Request& wanted, ExtensionReply reply);
  void remove(ExtensionContext& context, const Request& wanted, ExtensionReply reply);
  void announce(const std::string& id, const char* event, const nlohmann::json& before, const nlohmann::json& after);

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
