#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "pages/MiddleRelay.h"
#include "pages/Page.h"
#include "pages/PopupGate.h"
#include "pages/ProcessEnding.h"
#include "pages/ScrollRelay.h"
#include "platform/ProcessMemory.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebInspector WebKitWebInspector;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkTexture GdkTexture;
namespace Gtk {
class Widget;
}

namespace tolva {

class PageSetup;

// One message from a page script, as the web process saw it: which handler, the body as JSON, the
// script world it came from, the frame's address and whether that frame is the main frame.
struct PageReport {
  std::string handler;
  nlohmann::json body;
  std::string world;
  std::string href;
  bool mainFrame = false;
};

// The web view of one tab. It knows nothing of tabs or the browser: it announces what happens through
// signals and is driven through the Page interface and the calls below.
class PageView : public Page {
 public:
  enum class LoadEvent { started, redirected, committed, finished };
  // Where a script call runs: the program's world, or the page's own (for scripts that must share the
  // page's objects).
  enum class World { program, page };
  struct Failure {
    std::string domain;
    int code = 0;
    std::string message;
    bool processGone = false;  // the web process ended before answering
  };
  using Answer = std::function<void(std::optional<nlohmann::json> value, std::optional<Failure> failure)>;

  explicit PageView(std::shared_ptr<PageSetup> configuration);
  // A page for a window the engine opens (window.open): it must share the opener's web process, so it
  // shares its content manager, settings and session too.
  static std::unique_ptr<PageView> related(PageView& opener);
  // A page of another tab that starts in `sibling`'s web process (and its website data session) with its
  // own scripts and settings.
  static std::unique_ptr<PageView> beside(std::shared_ptr<PageSetup> configuration, PageView& sibling);
  ~PageView() override;
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  WebKitWebView* webView() const { return view_; }
  GtkWidget* gtkWidget() const;
  Gtk::Widget* widget();  // the same view for gtkmm containers
  const std::shared_ptr<PageSetup>& configuration() const { return configuration_; }
  bool isPopup() const { return popup_; }
  // Whether other tabs' pages may join this page's web process (never an extension's page).
  bool shareable() const { return shareable_; }
  void setShareable(bool shareable) { shareable_ = shareable; }
  // The address of the document the page last committed; "" before its first.
  const std::string& committedURL() const { return committed_; }
  // The address the engine put a blank page in the place of, as it does for a port it never connects to;
  // set when that blank page commits, "" once another document does.
  const std::string& refusedLoad() const { return refused_; }

  // Page
  void load(const std::string& url) override;
  void reload() override;
  void stop() override;
  bool started() const override { return started_; }
  void goBack() override;
  void goForward() override;
  std::string url() const override;
  std::string title() const override;
  double progress() const override;
  bool loading() const override;
  bool canGoBack() const override;
  bool canGoForward() const override;
  std::vector<std::uint8_t> interactionState() const override;
  void restoreInteractionState(const std::vector<std::uint8_t>& state) override;
  double zoom() const override;
  void setZoom(double zoom) override;
  bool muted() const override;
  void setMuted(bool muted) override;
  bool playingAudio() const override;
  std::optional<PageSecurity> security() const override;
  bool inspectorShown() const override { return inspectorShown_; }
  void showInspector() override;
  void closeInspector() override;

  void reloadFromOrigin();
  bool inWindow() const;            // placed in a toplevel
  bool processGone() const { return gone_; }
  // The engine stopped the web process because it went over the memory limit of its processes.
  bool outgrewMemory() const { return outgrew_; }
  void killProcess();               // ends the web process (tests, the task list)
  // The web process that holds the page, as it told the view; none before it told.
  const std::optional<ProcessMemory::Identity>& process() const { return process_; }
  // Ends the web process for using more memory than a page may: the page shows that failure. A page
  // that shares the process is marked first, as its process ends with it.
  void stopForMemory();
  void markStoppedForMemory() { stoppingForMemory_ = true; }
  bool unpainted() const { return unpainted_; }
  // Whether the upload field clicked last takes a folder; asking forgets it, as it answers one question.
  bool takeFolderPick() { return std::exchange(folderPick_, false); }
  // Whether the program sent the page elsewhere (a load, a reload, Back or Forward) after the engine's
  // latest navigation decision: the load that decision let through has been left. The decision clears it.
  bool leftNavigation() const { return leftNavigation_; }
  void navigationDecided(const std::string& url) {
    leftNavigation_ = false;
    asked_ = url;
  }
  // The address the page's last navigation decision was for (its own frames' included).
  const std::string& lastAsked() const { return asked_; }

  // Runs `body` as an async function in the main frame with the named arguments; values reach the
  // script as arguments, never as source text.
  void call(const std::string& body, const nlohmann::json& arguments, World world, Answer answer);
  void evaluate(const std::string& script, World world, Answer answer);
  // Sends one message with a text to the page's web process; `done` gets the text of its reply, or none
  // when it failed. The answer needs no script engine in this process, unlike a script's value.
  static void sendToPage(WebKitWebView* view, const char* name, const std::string& text,
                         std::function<void(std::optional<std::string>)> done);

  // A JPEG of what the page shows now, encoded off the main thread; nullopt when no picture came.
  void snapshot(std::function<void(std::optional<std::vector<std::uint8_t>>)> done);
  static void encodeJpeg(GdkTexture* texture, std::function<void(std::optional<std::vector<std::uint8_t>>)> done);

  sigc::signal<void(LoadEvent)> loadChanged;
  sigc::signal<void(const std::string& uri, const Failure& failure)> loadFailed;
  // The first frame drawn after a load committed (or the load's end, whichever comes first).
  sigc::signal<void()> firstPaint;
  sigc::signal<void(const PageReport&)> reported;
  sigc::signal<void()> crashed;
  // A press of the primary button or a scroll over the page: the person is at it.
  sigc::signal<void()> touched;
  // The page asks for a new window; the owner answers with the popup's view (made with related()) or
  // nullptr to refuse. The popup stays owned by whoever made it.
  sigc::signal<PageView*(const std::string& uri)> opening;

  // The relays of this page's script reports; they live exactly as long as the page.
  ScrollRelay& scrollRelay() { return scrollRelay_; }
  MiddleRelay& middleRelay() { return middleRelay_; }

  // Every page view alive, for settings that must reach open pages.
  static const std::set<PageView*>& livePages();

 private:
  PageView(std::shared_ptr<PageSetup> configuration, PageView* opener, PageView* sibling = nullptr);
  // What decides whether its process ends with it.
  ProcessEnding::Holder holder() const;
  void connectSignals();
  void watchInspector();
  void watchSideButtons();
  void watchGestures();
  void watchMenuClosing();
  void onLoadChanged(int event);
  void onUserMessage(void* message);
  void watchFirstPaint();
  void fadeIn();
  static void finishCall(void* source, void* result, void* data);

  std::shared_ptr<PageSetup> configuration_;
  WebKitWebView* view_ = nullptr;
  bool popup_ = false;
  bool shareable_ = false;
  std::string committed_;
  std::string asked_;
  std::string startedFor_;  // the address the latest load started for
  std::string refused_;
  bool inspectorShown_ = false;
  // Shows or closes the inspector, then reads whether it is shown and announces a change.
  void actOnInspector(void (*act)(WebKitWebInspector*));
  PopupGate windows_;  // one new window per gesture of the person
  bool gone_ = false;
  bool leftNavigation_ = false;
  bool outgrew_ = false;
  bool stoppingForMemory_ = false;
  bool started_ = false;  // sent somewhere at least once
  // Shared by the views started in one web process (a page, the windows it opened, the pages started beside
  // it); the views' common token while none has told which process it is.
  std::shared_ptr<int> kin_;
  std::optional<ProcessMemory::Identity> process_;
  bool told_ = false;  // its own process said who it is (not only the page it started beside)
  std::string lastTitle_;  // the last title the document had, kept for when its process ends
  bool unpainted_ = false;
  bool folderPick_ = false;  // the upload field clicked last takes a folder
  bool insecureContent_ = false;  // since the last commit
  unsigned paintTick_ = 0;
  Lifetime lifetime_;
  ScrollRelay scrollRelay_;
  MiddleRelay middleRelay_;
};

}  // namespace tolva
