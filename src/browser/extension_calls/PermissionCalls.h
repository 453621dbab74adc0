#pragma once
#include <string>
#include <vector>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "core/Lifetime.h"
#include "extensions/ExtensionGrants.h"

namespace tolva {

class Defaults;

// permissions.granted, permissions.request and permissions.remove for the permission names the browser
// answers itself (the engine keeps its own): the run-time grants of each extension, asked for through the
// manager's questions unless every name is one granted without asking.
class PermissionCalls : public BrowserCallGroup {
 public:
  static constexpr const char* notInManifest = "Only permissions specified in the manifest may be requested.";

  explicit PermissionCalls(Defaults& defaults) : grants_(defaults) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The question's text: each name with its dots as spaces, in the order asked, joined by ", ".
  static std::string questionText(const std::vector<std::string>& names);

 private:
  void request(const BrowserCall& call, ExtensionReply reply);

  ExtensionGrants grants_;
  Lifetime lifetime_;
};

}  // namespace tolva
