/*
 * Connects the settings page to the rest of the browser. place listens to the browser's flag for
 * the settings panel: when it turns on, a new panel is built with a set of callbacks, and when it
 * turns off, the layer is hidden a little later. The panel pulls its facts through one callback
 * and sends button presses and switches back through two others, as strings. Changes in the
 * blocker, lists, updater, extensions and toast make it refresh, which is how results of an action
 * reach the open page.
 */
#include "app/SettingsWiring.h"

#include <chrono>
#include <memory>

#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechoosernative.h>

#include "TolvaPaths.h"
#include "app/DefaultBrowser.h"
#include "app/FeedbackMail.h"
#include "browser/settings/AboutPageModel.h"
#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Soon.h"
#include "core/UrlBits.h"
#include "pages/Tab.h"
#include "panels/Panels.h"
#include "panels/SettingsPanel.h"
#include "passwords/Vault.h"
#include "shield/FilterLists.h"
#include "shield/Shield.h"
#include "updater/Updater.h"
#include "window/MainWindow.h"

namespace tolva {

namespace {

// Nothing when there is no current tab, it has no address, or the address has no host; the
// per-site switch then has no site to act on.
std::optional<std::string> currentHost(Browser& browser) {
  Tab* tab = browser.current();
  if (!tab || !tab->address()) return std::nullopt;
  std::string host = UrlBits::host(*tab->address());
  if (host.empty()) return std::nullopt;
  return host;
}

// since is in seconds since the system clock's epoch, so a clock set back can make the result
// negative.
double secondsSince(double since) {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - since;
}

// The filter lists' last update, in the short words of the Privacy page.
std::string agoText(double since) {
  // Whole units, rounded down: 59 seconds gives 0 and reads "just now", 5400 seconds is 90 minutes
  // and reads as 1 hour, 172800 seconds as 2 days. A time in the future is below 1 too, so it also
  // reads "just now".
  const long minutes = static_cast<long>(secondsSince(since) / 60);
  if (minutes < 1) return tr("just now");
  if (minutes < 60) return trn("%d min. ago", "%d min. ago", minutes);
  if (minutes < 60 * 24) return trn("%d hr. ago", "%d hr. ago", minutes / 60);
  return trn("%d day ago", "%d days ago", minutes / (60 * 24));
}

// The folder dialog: it starts in the folder in use; a choice is stored at once, a cancel changes nothing.
// The one open dialog is held here until it answers (it is modal, so there is never a second).
void chooseFolder(MainWindow& window, Preferences& prefs) {
  static Glib::RefPtr<Gtk::FileChooserNative> open;
  if (open) return;
  open = Gtk::FileChooserNative::create(tr("Use this folder"), window, Gtk::FileChooser::Action::SELECT_FOLDER,
                                        tr("Use this folder"), tr("Cancel"));
  open->set_modal(true);
  open->set_create_folders(true);
  // A folder that can't be set, for example one since deleted, throws; the dialog then opens
  // without it.
  try {
    open->set_current_folder(Gio::File::create_for_path(prefs.downloads.get().string()));
  } catch (const Glib::Error&) {
  }
  // The handler holds a plain pointer: a RefPtr kept in the dialog's own signal would be a cycle
  // and the dialog would never be freed. The static reference keeps it alive until the idle call.
  Gtk::FileChooserNative* chooser = open.get();
  chooser->signal_response().connect([chooser, &prefs](int response) {
    if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
      if (auto file = chooser->get_file(); file && !file->get_path().empty()) prefs.downloads.set(file->get_path());
    chooser->hide();
    // Not inside its own signal.
    Glib::signal_idle().connect_once([] { open.reset(); });
  });
  chooser->show();
}

}  // namespace

// The handlers keep references to these objects and run long after this returns, so all of them
// have to outlive the window's use of the page. savingOwner may be empty and extensionsChanged
// null; both are tested before use.
void SettingsWiring::place(MainWindow& window, Browser& browser, Preferences& prefs, Shield& shield,
                           FilterLists& lists, Updater& updater, std::function<Gtk::Widget*()> extensionsPage,
                           std::function<std::optional<std::string>()> savingOwner,
                           sigc::signal<void()>* extensionsChanged) {
  using Layer = Panels::Layer;
  using Panel = PanelsModel::Panel;
  auto* panels = &window.panels();
  // Shared, because the answer to "Make default" can come after the page that asked has closed;
  // each opening and its callbacks read the same value.
  auto isDefault = std::make_shared<bool>(false);
  auto desktop = std::make_shared<DefaultBrowser>();
  auto follow = [panels, &browser, &prefs, &shield, &lists, &window, &updater, isDefault, desktop,
                 extensionsPage, savingOwner, extensionsChanged](bool shown) {
    if (!shown) {
      // Hiding waits until the running handler is done, since the close may come from a button
      // inside the panel itself. The flag is read again then: if settings were reopened meanwhile,
      // the panel stays.
      Soon::run([panels, &browser] {
        if (!browser.panels.settingsShown()) panels->hide(Layer::settings);
      });
      return;
    }
    // Still there from before, as when a close and a reopen came before the delayed hide; a second
    // panel is not built.
    if (panels->shown(Layer::settings)) return;
    // Asked afresh on each opening, and again after "Make default" answers.
    *isDefault = desktop->isDefault();
    // Closing only changes the browser's state; the panel goes when that change comes back to this
    // handler.
    auto close = [&browser] { browser.panels.close(Panel::settings); };
    SettingsPanel::Services services;
    services.close = close;
    services.extensionsPage = extensionsPage;
    // Collected anew at each call, so a refresh shows the state of that moment. Only the
    // default-browser answer is a remembered one.
    services.facts = [&browser, &shield, &lists, &updater, isDefault, savingOwner] {
      SettingsFacts facts;
      facts.isDefaultBrowser = *isDefault;
      facts.currentHost = currentHost(browser);
      facts.shieldTrouble = shield.trouble();
      facts.ruleCount = shield.ruleCount();
      facts.listSource = shield.listSource();
      facts.pausedHosts = shield.paused();
      facts.listsUpdating = lists.updating();
      facts.listsError = lists.lastError();
      if (auto when = lists.lastUpdated()) facts.listsUpdatedAgo = agoText(*when);
      facts.neverAsked = Vault::never();
      if (savingOwner) facts.savingOwner = savingOwner();
      facts.home = Glib::get_home_dir();
      facts.version = updater.facts().currentVersion;
      facts.update.stage = updater.stage();
      facts.update.checking = updater.checking();
      if (auto when = updater.lastChecked()) facts.update.checkedAgo = AboutPageModel::checkedAgo(secondsSince(*when));
      facts.update.failure = updater.failure();
      facts.update.kind = updater.facts().kind;
      facts.update.unwritableFolder = updater.facts().unwritableFolder;
      return facts;
    };
    services.act = [&browser, &prefs, &shield, &lists, &window, &updater, isDefault, desktop, close](const std::string& action) {
      if (action == "makeDefault") {
        // The stored answer is updated before the toast, because the toast's change refreshes the
        // page, which then reads it. Success is announced only if the system, asked again, agrees.
        desktop->makeDefault([&browser, isDefault, desktop](bool ok) {
          *isDefault = desktop->isDefault();
          browser.toast.announce(ok && *isDefault ? tr("Links now open here") : tr("The system didn't change it"));
        });
      } else if (action == "chooseFolder") {
        chooseFolder(window, prefs);
      } else if (action == "openPasswords") {
        close();
        browser.panels.show(Panel::passwords);
      } else if (action == "forgetNever") {
        Vault::setNever({});
        browser.toast.announce(tr("Every site can ask again"));
      } else if (action == "clearHistory") {
        browser.clearing.clearHistory();
      } else if (action == "signOut") {
        browser.clearing.signOutEverywhere();
      } else if (action == "clearCache") {
        browser.clearing.clearCache();
      } else if (action == "forgetCapture") {
        browser.questions.forgetCaptureChoices();
      } else if (action == "updateLists") {
        lists.update();
      } else if (action == "shieldRetry") {
        shield.reload();
      } else if (action == "openWebsite") {
        try {
          Gio::AppInfo::launch_default_for_uri(std::string("https://") + AboutPageModel::websiteHost + "/");
        } catch (const Glib::Error&) {
        }
      } else if (action == "checkUpdates") {
        updater.checkNow([&browser](const Updater::Checked& found) {
          // A release found moves the stage on and gives its own notice.
          if (!found.ok()) browser.toast.announce(Updater::describe(found.error()));
          else if (!*found) browser.toast.announce(tr("This is the latest one"));
        });
      } else if (action == "installUpdate") {
        // The stage as it is at the press.
        updater.installIfWaiting();
      } else if (action == "retryUpdate") {
        updater.retry();
      } else if (action == "relaunch") {
        updater.relaunch();
      } else if (action == "downloadRelease") {
        if (updater.stage().step == Updater::Step::offered && updater.stage().release) {
          // Copied before the page closes and the tab opens, so the address doesn't depend on the
          // updater's stage staying as it is.
          const std::string manual = updater.stage().release->manual;
          close();
          browser.openTab(manual, Focus::select, Placement::afterCurrent, nullptr);
        }
      } else if (action == "sendFeedback") {
        FeedbackMail::send();
      }
    };
    services.flip = [&browser, &prefs, &shield](const std::string& key, bool on) {
      if (key == "shield.pause") {
        if (auto host = currentHost(browser)) {
          // The switch shows protection, the shield stores pauses, hence the negation: on means
          // not paused. The reload then loads the page under the new state.
          shield.setPaused(*host, !on);
          if (Tab* tab = browser.current()) tab->reload();
        }
      } else if (key.rfind("sponsor.", 0) == 0) {
        auto categories = prefs.sponsorCategories.get();
        // "sponsor." is 8 characters long, so "sponsor.intro" leaves "intro". The set is a copy,
        // and the change counts only once it is stored back.
        const std::string id = key.substr(8);
        if (on) categories.insert(id);
        else categories.erase(id);
        prefs.sponsorCategories.set(categories);
      }
    };
    auto panel = std::make_unique<SettingsPanel>(prefs, std::make_unique<SettingsPanelModel>(prefs.store()),
                                                 std::move(services));
    // Taken before the panel is moved into the layer below. Every connection that uses it is
    // tracked on the panel, so it is cut when the panel is destroyed and the pointer is never used
    // after that.
    SettingsPanel* shownPanel = panel.get();
    // What the page shows of other parts follows them while it is open.
    shield.changed.connect(sigc::track_obj([shownPanel] { shownPanel->refresh(); }, *shownPanel));
    lists.changed.connect(sigc::track_obj([shownPanel] { shownPanel->refresh(); }, *shownPanel));
    // An extension may take password saving over (or give it back) while the page is open.
    if (extensionsChanged)
      extensionsChanged->connect(sigc::track_obj([shownPanel] { shownPanel->refresh(); }, *shownPanel));
    // The updater's signals each carry a value of their own type; it is ignored, as the refresh
    // reads everything again.
    auto again = [shownPanel] { shownPanel->refresh(); };
    updater.stage.changed.connect(sigc::track_obj([again](const Updater::Stage&) { again(); }, *shownPanel));
    updater.checking.changed.connect(sigc::track_obj([again](const bool&) { again(); }, *shownPanel));
    updater.lastChecked.changed.connect(sigc::track_obj([again](const std::optional<double>&) { again(); }, *shownPanel));
    updater.failure.changed.connect(
        sigc::track_obj([again](const std::optional<Updater::Failure>&) { again(); }, *shownPanel));
    // Actions report by toast, so a new or cleared one also brings the facts up to date.
    browser.toast.text.changed.connect(
        sigc::track_obj([shownPanel](const std::optional<std::string>&) { shownPanel->refresh(); }, *shownPanel));
    panels->show(Layer::settings, std::move(panel), close);
  };
  // Tracked on the window: once it is destroyed, the browser's flag no longer calls into its
  // panels.
  browser.panels.settingsShown.changed.connect(sigc::track_obj(follow, window));
  // The signal tells only of later changes, so settings already open at this point are shown by
  // hand.
  if (browser.panels.settingsShown()) follow(true);
}

}  // namespace tolva
