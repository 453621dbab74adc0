#pragma once
#include <map>
#include <memory>
#include <set>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionContext;
class ExtensionContexts;
class ExtensionDatabases;

// chrome.permissions over the context's grants: contains/getAll read them; request asks the browser's
// delegate (through ExtensionContexts) for what the manifest lists and the extension does not hold yet, and
// only during a user gesture; remove gives back optional permissions. onAdded and onRemoved tell the
// extension what changed. What the user granted at run time is kept in the extension's database (when one
// is given) and granted again when the extension loads, until it runs out.
class ExtensionPermissions : public ExtensionApi {
 public:
  ExtensionPermissions(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionDatabases* databases = nullptr);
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
  void restore(ExtensionContext& context);
  void save(ExtensionContext& context);
  void announce(const std::string& id, const char* event, const nlohmann::json& before, const nlohmann::json& after);

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  ExtensionDatabases* databases_;
  std::map<std::string, sigc::connection> watching_;  // each loaded context's permissionsChanged
  sigc::connection loaded_, unloaded_;
  bool restoring_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
