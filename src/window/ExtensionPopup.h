#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <glibmm/main.h>

#include "browser/extension_models/PopupSizing.h"
#include "core/Lifetime.h"

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

class ExtensionController;
class PageView;
class PopupPresses;
struct PageConfiguration;

// The one action popup: an extension's popup page in a popover hanging from its toolbar button (or the
// extensions menu button, or the window's top right corner). It opens at the size that extension's popup
// had last, turns a spinner until the page has been measured, then shows it, and follows the page's size
// for a few seconds while it builds itself. A page for the next opening is made ahead, so the click does
// not wait for a web process to start. A click outside, the page's window.close() or a new window the page
// asks for (which opens as a tab) closes it.
class ExtensionPopup {
 public:
  struct Services {
    // The configuration of the extension's pages; nullptr when the extension does not run.
    std::function<std::shared_ptr<PageConfiguration>(const std::string& url)> configuration;
    ExtensionController* engine = nullptr;
    // The extension's own toolbar button while shown; the extensions menu button while shown.
    std::function<Gtk::Widget*(const std::string& id)> ownButton;
    std::function<Gtk::Widget*()> menuButton;
    // The window's stage, nullptr while it is not shown: the popover hangs from it when no button is shown,
    // and a page made ahead waits in it, drawn but out of sight.
    std::function<Gtk::Overlay*()> dock;
    std::function<void(const std::string& url)> openTab;
  };

  ExtensionPopup(PopupPresses& presses, Services services);
  ~ExtensionPopup();
  ExtensionPopup(const ExtensionPopup&) = delete;
  ExtensionPopup& operator=(const ExtensionPopup&) = delete;

  // Opens the extension's popup at the URL in place of any open one.
  void show(const std::string& id, const std::string& url);
  // Makes a page for the popup of the extension `id` at the URL ahead of its opening; one is kept at a
  // time, and one that no longer matches its extension is let go. With `load` (the pointer rests on its
  // button) the page is loaded too, so a click soon after shows it at once.
  void prepare(const std::string& id, const std::string& url, bool load = true);
  void dropStalePrepared();
  // Whether the page for the popup at the URL has been made ahead.
  bool prepared(const std::string& url) const;
  // Whether that page holds the popup at the URL, its document there: a click now shows it as it is.
  bool preparedLoaded(const std::string& url) const;
  void close();
  // The extension whose popup is open, and its web view; none while closed.
  std::optional<std::string> openID() const;
  WebKitWebView* view() const;
  // Whether the page has been shown (measured, or the wait for it ran out).
  bool revealed() const { return shown_; }

 private:
  void teardown();
  void measure(bool full);
  void startMeasuring();
  void remeasure(bool full);
  void settle();
  void resize(PopupSize size);
  void reveal();
  void committed();
  void onClosed();
  // The page made ahead when it suits, else a new one; `loaded` says whether it already holds the URL.
  std::unique_ptr<PageView> pageFor(const std::shared_ptr<PageConfiguration>& configuration, const std::string& url,
                                    bool& loaded, bool& committed);
  PopupSize current() const { return size_; }
  // Makes the page for the next opening of the popup last shown, after `delay` ms (0: when idle).
  void prepareNext(unsigned delay);
  void park(PopupSize size);
  void unpark();

  PopupPresses& presses_;
  Services services_;
  std::unique_ptr<Gtk::Popover> popover_;
  Gtk::Overlay* frame_ = nullptr;  // holds the page, clear until revealed, and the spinner over it
  Gtk::Spinner* spinner_ = nullptr;
  std::unique_ptr<PageView> page_;
  // The page made ahead and the configuration and address it was made for.
  std::unique_ptr<PageView> prepared_;
  std::shared_ptr<PageConfiguration> preparedFor_;
  std::string preparedURL_;
  // What the page made ahead has loaded, since when, and whether it has a document yet.
  std::string preparedLoaded_;
  gint64 preparedAt_ = 0;
  std::shared_ptr<bool> preparedCommitted_;
  sigc::connection preparedWatch_;
  // The corner of the window where the page made ahead waits.
  std::unique_ptr<Gtk::ScrolledWindow> parking_;
  // The popup (extension id, address) whose next opening's page is still to be made.
  std::pair<std::string, std::string> next_;
  sigc::connection nextAhead_;
  std::string id_;
  Gtk::Widget* ownButton_ = nullptr;  // set only when hanging from the extension's own button
  PopupSize size_;
  bool shown_ = false;
  bool measuring_ = false;
  int ticks_ = 0;
  int fires_ = 0;
  sigc::connection timer_, follow_, measureFallback_, revealFallback_, anchorGone_, parsed_;
  bool closing_ = false;  // this side is taking the popover down
  // Presses that reach the window once the close's own press has been handled; watched from the first
  // popup on.
  bool closeHandled_ = true;
  Gtk::Widget* pressesWatched_ = nullptr;
  void watchPresses(Gtk::Widget& anchor);
  unsigned generation_ = 0;  // which popup a late answer belongs to
  Lifetime lifetime_;
};

}  // namespace tolva
