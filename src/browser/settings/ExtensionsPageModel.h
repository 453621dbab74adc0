#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

namespace tolva {

class ExtensionManager;
class NewTabOverride;
struct InstalledExtension;

// What the settings panel's extensions page shows and does: every installed extension in stored order
// with its status line, the actions its row offers, and the store link field's rule. Everything is read
// again from the manager whenever it changes; the page keeps nothing of its own.
class ExtensionsPageModel {
 public:
  struct Hooks {
    // Opens an address in a new, selected tab, the settings closed first.
    std::function<void(const std::string& url)> openTab;
    // Asks for a folder; the answer comes later, and only when one was chosen.
    std::function<void(std::function<void(const std::filesystem::path&)>)> chooseFolder;
  };

  struct Row {
    std::string id;
    std::string name;
    std::string status;
    std::string source;                  // the folder it came from, the status line's tooltip
    std::filesystem::path icon;          // empty: the puzzle piece
    bool enabled = false;
    bool pinned = false;
    std::string pinTitle;                // "Pin to Toolbar" or "Unpin"
    std::optional<std::string> newTabTitle;  // "Show in New Tabs" / "Stop in New Tabs"; none without a page
    bool reload = false;
    bool options = false;
    bool operator==(const Row&) const = default;
  };

  ExtensionsPageModel(ExtensionManager& manager, NewTabOverride& newTab, std::string storeHome, Hooks hooks);

  std::vector<Row> rows() const;
  // The last folder refused and why, under the folder loader until dismissed or another folder loads.
  struct Refusal {
    std::string title;   // "Not loaded from “<folder name>”"
    std::string reason;  // what the notice said
    std::string folder;  // the whole path, the title's tooltip
    bool operator==(const Refusal&) const = default;
  };
  std::optional<Refusal> refusal() const;
  void dismissRefusal();
  // A store install is under way.
  bool busy() const;
  sigc::signal<void()>& changed();

  // The parts of a row's status line that apply, joined by " · ".
  static std::string statusLine(const InstalledExtension& record, bool running, bool showsInNewTabs,
                                std::size_t warnings);
  // Whether the typed text holds a store id ("Add" is enabled).
  static bool canAdd(const std::string& link);

  // The link field's Return and "Add": true when an install started (the field is then emptied).
  bool submit(const std::string& link);
  void openStore();
  void chooseUnpacked();
  void setEnabled(const std::string& id, bool on);
  void togglePin(const std::string& id);
  void toggleNewTab(const std::string& id);
  void reload(const std::string& id);
  void openOptions(const std::string& id);
  void remove(const std::string& id);

 private:
  ExtensionManager& manager_;
  NewTabOverride& newTab_;
  std::string storeHome_;
  Hooks hooks_;
};

}  // namespace tolva
