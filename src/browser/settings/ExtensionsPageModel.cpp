#include "browser/settings/ExtensionsPageModel.h"

#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/NewTabOverride.h"
#include "core/InterfaceLanguage.h"
#include "extensions/InstalledExtension.h"
#include "extensions/StoreService.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

namespace tolva {

ExtensionsPageModel::ExtensionsPageModel(ExtensionManager& manager, NewTabOverride& newTab, std::string storeHome,
                                         Hooks hooks)
    : manager_(manager), newTab_(newTab), storeHome_(std::move(storeHome)), hooks_(std::move(hooks)) {}

sigc::signal<void()>& ExtensionsPageModel::changed() { return manager_.changed(); }

bool ExtensionsPageModel::busy() const { return manager_.busy().has_value(); }

std::string ExtensionsPageModel::statusLine(const InstalledExtension& record, bool running, bool showsInNewTabs,
                                            std::size_t warnings) {
  std::vector<std::string> parts{tr("Version %@", {record.version})};
  if (record.fromStore) {
    parts.push_back(tr("Chrome Web Store"));
  } else if (record.source) {
    parts.push_back(tr("From “%@”", {std::filesystem::path(*record.source).filename().string()}));
  } else {
    parts.push_back(tr("From a folder"));
  }
  if (record.enabled && !running) parts.push_back(tr("couldn't start"));
  else if (running && showsInNewTabs) parts.push_back(tr("shows in new tabs"));
  if (running && warnings > 0) parts.push_back(trn("%lld warning", "%lld warnings", static_cast<long long>(warnings)));
  std::string line;
  for (const auto& part : parts) line += (line.empty() ? "" : " · ") + part;
  return line;
}

std::optional<ExtensionsPageModel::Refusal> ExtensionsPageModel::refusal() const {
  const auto& refused = manager_.folderRefusal();
  if (!refused) return std::nullopt;
  std::filesystem::path folder(refused->folder);
  const std::string name = (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
  return Refusal{tr("Not loaded from “%@”", {name.empty() ? refused->folder : name}), refused->reason, refused->folder};
}

void ExtensionsPageModel::dismissRefusal() { manager_.dismissFolderRefusal(); }

bool ExtensionsPageModel::canAdd(const std::string& link) { return !StoreService::idIn(link).empty(); }

std::vector<ExtensionsPageModel::Row> ExtensionsPageModel::rows() const {
  std::vector<Row> rows;
  for (const auto& record : manager_.installed()) {
    auto context = manager_.context(record.id);
    const auto page = newTab_.pageOf(record.id);
    const bool yes = newTab_.allowed(record.id);
    Row row;
    row.id = record.id;
    row.name = record.name;
    row.status = statusLine(record, context != nullptr, page && yes, context ? context->errors().size() : 0);
    row.source = record.source.value_or("");
    if (context) {
      const std::string icon = context->extension().icons().best(32);
      if (!icon.empty()) row.icon = context->extension().folder() / icon;
    }
    row.enabled = record.enabled;
    row.pinned = record.isPinned();
    row.pinTitle = row.pinned ? tr("Unpin") : tr("Pin to Toolbar");
    if (page) row.newTabTitle = yes ? tr("Stop in New Tabs") : tr("Show in New Tabs");
    row.reload = !(record.fromStore && !record.source);
    row.options = context && !context->optionsPageUrl().empty();
    rows.push_back(std::move(row));
  }
  return rows;
}

bool ExtensionsPageModel::submit(const std::string& link) {
  if (!canAdd(link)) return false;
  manager_.installFromStore(link, true);
  return true;
}

void ExtensionsPageModel::openStore() {
  if (hooks_.openTab) hooks_.openTab(storeHome_);
}

void ExtensionsPageModel::chooseUnpacked() {
  if (!hooks_.chooseFolder) return;
  // The answer may come after the page has gone; the manager outlives it.
  hooks_.chooseFolder([&manager = manager_](const std::filesystem::path& folder) { manager.loadUnpacked(folder, true); });
}

void ExtensionsPageModel::setEnabled(const std::string& id, bool on) { manager_.setEnabled(id, on); }

void ExtensionsPageModel::togglePin(const std::string& id) {
  if (const auto* record = manager_.record(id)) manager_.setPinned(id, !record->isPinned());
}

void ExtensionsPageModel::toggleNewTab(const std::string& id) { newTab_.setAllowed(id, !newTab_.allowed(id)); }

void ExtensionsPageModel::reload(const std::string& id) { manager_.reloadFromFolder(id); }

void ExtensionsPageModel::openOptions(const std::string& id) { manager_.openOptions(id); }

void ExtensionsPageModel::remove(const std::string& id) { manager_.remove(id); }

}  // namespace tolva
