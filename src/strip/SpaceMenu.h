#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class PopoverMenu;
class Widget;
class Window;
}

namespace tolva {

class Browser;
class SpacesModel;
struct Space;

// The menu of the space dot: one row per space, "New Space…", and the actions on the current space, with
// the small dialogs they open. Rows and actions are plain; show() pops them up at the pointer. The rows and
// renaming need only the spaces model; running a row needs the browser, which switches, makes and deletes.
class SpaceMenu {
 public:
  struct Entry {
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    std::string title;
    std::string key;     // what run() does: "switch:<id>", "new", "rename", "icon:<symbol>", "left", "right",
                         // "downloads", "settings-downloads", "delete"; empty for an item without action
    std::string accel;   // "<Control>1" … "<Control>9" for the first nine spaces
    bool checked = false;
    std::string symbol;  // shown image (a space symbol), empty for none
    std::vector<Entry> children;
  };

  static std::vector<Entry> entries(const SpacesModel& spaces);

  // What the dialogs do; the GTK ones are installed by show().
  struct Dialogs {
    std::function<void(const Space&)> rename;
    std::function<void(const Space&)> confirmDelete;
    std::function<void(std::function<void(std::filesystem::path)>)> chooseDownloads;
  };
  static void run(Browser& browser, const std::string& key, const Space& current, const Dialogs& dialogs);

  // The dialogs' completion rules: the first button confirms; a text is taken trimmed and only when
  // confirmed and not empty; the checkbox's question is whether it is off.
  static bool confirmAlertDone(int response);
  static void textAlertDone(bool confirmed, const std::string& text, const std::function<void(std::string)>& done);
  static void boxAlertDone(bool confirmed, const std::string& text, bool checked,
                           const std::function<void(std::string, bool)>& done);
  // The delete question; it claims sign-ins are erased only for a space with its own website data.
  static std::string deleteDetail(const Space& space);

  static void show(Gtk::PopoverMenu& popover, Gtk::Widget& at, double x, double y, Browser& browser);
  static void newSpaceDialog(Browser& browser, Gtk::Window* parent);
  static void rename(const Space& space, SpacesModel& spaces, Gtk::Window* parent);
  static void confirmDelete(const Space& space, Browser& browser, Gtk::Window* parent);
  static void chooseDownloads(Gtk::Window* parent, std::function<void(std::filesystem::path)> chosen);
};

}  // namespace tolva
