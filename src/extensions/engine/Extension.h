#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "extensions/engine/ContentScript.h"
#include "extensions/engine/ExtensionAction.h"
#include "extensions/engine/ExtensionBackground.h"
#include "extensions/engine/ExtensionCommand.h"
#include "extensions/engine/ExtensionIcons.h"
#include "extensions/engine/ExtensionLocales.h"
#include "extensions/engine/ExtensionOptions.h"
#include "extensions/engine/MatchPatternSet.h"
#include "extensions/engine/RuleResource.h"
#include "extensions/engine/WebAccessibleResource.h"

namespace tolva {

// An extension read from its folder: the manifest (Manifest V2 or V3) with its messages substituted in the
// interface language. Reading never throws: what makes the extension unusable is an error, what is only
// ignored is a warning.
class Extension {
 public:
  // Reads folder/manifest.json. The id comes from the manifest's "key" when it has a usable one, else it
  // is givenId (an unpacked extension's id); language is the interface language ("ru", "en").
  static std::shared_ptr<const Extension> read(const std::filesystem::path& folder, const std::string& language,
                                               const std::string& givenId = {});

  bool usable() const { return errors_.empty(); }
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& id() const { return id_; }
  int manifestVersion() const { return manifestVersion_; }
  // The manifest as read, messages substituted.
  const nlohmann::json& manifest() const { return manifest_; }
  const ExtensionLocales& locales() const { return locales_; }

  // What is shown of a name and a description at most, in characters, as in Chrome.
  static constexpr long maxName = 75;
  static constexpr long maxDescription = 132;

  const std::string& name() const { return name_; }
  const std::string& shortName() const { return shortName_; }
  const std::string& version() const { return version_; }
  const std::string& versionName() const { return versionName_; }
  const std::string& description() const { return description_; }
  const std::string& defaultLocale() const { return defaultLocale_; }
  const ExtensionIcons& icons() const { return icons_; }
  const ExtensionBackground& background() const { return background_; }
  const std::optional<ExtensionOptions>& options() const { return options_; }
  const std::optional<ExtensionAction>& action() const { return action_; }
  const std::vector<ExtensionCommand>& commands() const { return commands_; }
  const std::vector<ContentScript>& contentScripts() const { return contentScripts_; }
  const std::vector<WebAccessibleResource>& webAccessibleResources() const { return webAccessibleResources_; }
  // The policy for the extension's own pages, the default one when the manifest gives none.
  const std::string& contentSecurityPolicy() const { return contentSecurityPolicy_; }
  const std::set<std::string>& permissions() const { return permissions_; }
  const std::set<std::string>& optionalPermissions() const { return optionalPermissions_; }
  const MatchPatternSet& hostPermissions() const { return hostPermissions_; }
  const MatchPatternSet& optionalHostPermissions() const { return optionalHostPermissions_; }
  // Every pattern the extension needs: host permissions and the pages its content scripts run on.
  MatchPatternSet allRequestedMatchPatterns() const;
  const std::string& newTabPage() const { return newTabPage_; }
  const std::vector<RuleResource>& ruleResources() const { return ruleResources_; }

  // Whether a page at requesterUrl (of the extension requesterId, when it is one) may load the path.
  bool webAccessible(std::string_view path, std::string_view requesterUrl, std::string_view requesterId = {}) const;

  // The API permissions Chrome knows; anything else in "permissions" is only a warning.
  static bool knownPermission(const std::string& name);

 private:
  Extension() = default;
  void readManifest(const nlohmann::json& raw, const std::string& language, const std::string& givenId);
  void readBackground();
  void readAction();
  void readCommands();
  void readContentScripts();
  void readWebAccessibleResources();
  void readPermissions();
  void readRest();
  // A path inside the folder as the manifest names it, or nullopt (with an error) when it would leave it.
  std::optional<std::string> insidePath(const nlohmann::json& value, const std::string& where, bool mustExist);
  std::vector<std::string> stringList(const nlohmann::json& value, const std::string& where);

  std::filesystem::path folder_;
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
  nlohmann::json manifest_;
  ExtensionLocales locales_;
  std::string id_;
  int manifestVersion_ = 0;
  std::string name_, shortName_, version_, versionName_, description_, defaultLocale_;
  ExtensionIcons icons_;
  ExtensionBackground background_;
  std::optional<ExtensionOptions> options_;
  std::optional<ExtensionAction> action_;
  std::vector<ExtensionCommand> commands_;
  std::vector<ContentScript> contentScripts_;
  std::vector<WebAccessibleResource> webAccessibleResources_;
  std::string contentSecurityPolicy_;
  std::set<std::string> permissions_, optionalPermissions_;
  MatchPatternSet hostPermissions_, optionalHostPermissions_;
  std::string newTabPage_;
  std::vector<RuleResource> ruleResources_;
};

}  // namespace tolva
