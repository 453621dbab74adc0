#include "window/ExtensionPopup.h"

#include <webkit/webkit.h>

#include <gdkmm/device.h>
#include <gdkmm/display.h>
#include <gdkmm/seat.h>
#include <gdkmm/surface.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/native.h>
#include <gtkmm/viewport.h>

#include "browser/extension_models/PopupPresses.h"
#include "pages/PageConfiguration.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {

namespace {

// Whether the left button is down with the pointer inside the widget: the press that closed a popover
// landed on it.
bool pressedInside(Gtk::Widget& widget) {
  Gtk::Native* native = widget.get_native();
  auto surface = native ? native->get_surface() : Glib::RefPtr<Gdk::Surface>();
  if (!surface) return false;
  auto seat = surface->get_display()->get_default_seat();
  auto pointer = seat ? seat->get_pointer() : Glib::RefPtr<Gdk::Device>();
  if (!pointer) return false;
  double x = 0, y = 0;
  Gdk::ModifierType mask{};
  surface->get_device_position(pointer, x, y, mask);
  if ((mask & Gdk::ModifierType::BUTTON1_MASK) != Gdk::ModifierType::BUTTON1_MASK) return false;
  double dx = 0, dy = 0;
  native->get_surface_transform(dx, dy);
  graphene_rect_t bounds;
  auto* root = dynamic_cast<Gtk::Widget*>(native);
  if (!root || !gtk_widget_compute_bounds(widget.gobj(), root->gobj(), &bounds)) return false;
  const double px = x - dx, py = y - dy;
  return px >= bounds.origin.x && py >= bounds.origin.y && px < bounds.origin.x + bounds.size.width &&
         py < bounds.origin.y + bounds.size.height;
}

// How long a page loaded ahead stays fresh enough to show, and how soon it is loaded again when the pointer
// comes back to the button.
constexpr gint64 freshFor = 10 * G_USEC_PER_SEC;
constexpr gint64 reloadAfter = 5 * G_USEC_PER_SEC;
// How long after a popup shows its page the page for its next opening is made.
constexpr unsigned nextAfterShown = 1000;

}  // namespace

ExtensionPopup::ExtensionPopup(PopupPresses& presses, Services services)
    : presses_(presses), services_(std::move(services)) {}

ExtensionPopup::~ExtensionPopup() {
  lifetime_.end();
  nextAhead_.disconnect();
  teardown();
  unpark();
  if (parking_ && parking_->get_parent())
    if (auto* dock = dynamic_cast<Gtk::Overlay*>(parking_->get_parent())) dock->remove_overlay(*parking_);
}

std::optional<std::string> ExtensionPopup::openID() const {
  if (!popover_) return std::nullopt;
  return id_;
}

WebKitWebView* ExtensionPopup::view() const { return page_ ? page_->webView() : nullptr; }

void ExtensionPopup::show(const std::string& id, const std::string& url) {
  close();
  // This popup takes the page made ahead; the one closed makes none now.
  nextAhead_.disconnect();
  next_ = {};
  auto configuration = services_.configuration ? services_.configuration(url) : nullptr;
  if (!configuration) return;
  const unsigned generation = ++generation_;
  auto alive = lifetime_.token();
  auto current = [this, alive, generation] { return !alive.expired() && generation_ == generation && popover_; };

  bool loaded = false, hasDocument = false;
  page_ = pageFor(configuration, url, loaded, hasDocument);
  id_ = id;
  size_ = presses_.sizeFor(id);
  shown_ = false;
  measuring_ = false;
  ticks_ = 0;
  fires_ = 0;

  popover_ = std::make_unique<Gtk::Popover>();
  popover_->add_css_class("tolva-extension-popup");
  popover_->set_autohide(true);
  frame_ = Gtk::make_managed<Gtk::Overlay>();
  frame_->set_size_request(static_cast<int>(size_.width), static_cast<int>(size_.height));
  Gtk::Widget* web = page_->widget();
  web->set_hexpand(true);
  web->set_vexpand(true);
  web->set_opacity(0);
  // The view asks for its document's last size, which never falls below the view's own: held in a window
  // that asks for nothing, the popup is the measured size, so a page that gets shorter once wider (laid out
  // narrow while made ahead) does not keep the taller height under an empty band.
  auto* hold = Gtk::make_managed<Gtk::ScrolledWindow>();
  hold->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::EXTERNAL);
  hold->set_hexpand(true);
  hold->set_vexpand(true);
  hold->set_child(*web);
  frame_->set_child(*hold);
  // Until the page is there, the popup says it is coming rather than showing an empty box.
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->add_css_class("tolva-popup-waiting");
  spinner_->set_size_request(24, 24);
  spinner_->set_halign(Gtk::Align::CENTER);
  spinner_->set_valign(Gtk::Align::CENTER);
  spinner_->start();
  frame_->add_overlay(*spinner_);
  popover_->set_child(*frame_);

  Gtk::Widget* own = services_.ownButton ? services_.ownButton(id) : nullptr;
  Gtk::Widget* anchor = own ? own : services_.menuButton ? services_.menuButton() : nullptr;
  // The popover hangs from the button itself, which lays it out as no part of its own size (a box around
  // the buttons would make room for it beside them, and the button would move away from under it).
  Gtk::Widget* parent = anchor ? anchor : services_.dock ? services_.dock() : nullptr;
  ownButton_ = own;
  // The button's name, shown while the pointer rested on it, would lie over the top of the popup.
  if (own) own->set_has_tooltip(false);
  presses_.opened(id, own != nullptr);
  if (own) watchPresses(*own);
  if (parent) {
    popover_->set_parent(*parent);
    popover_->set_position(Gtk::PositionType::BOTTOM);
    if (!anchor)
      popover_->set_pointing_to(Gdk::Rectangle(std::max(0, parent->get_width() - 60), 40, 1, 1));
    // The pointer's events inside the popup travel up its parents once the page is done with them: they
    // end here, so that none reaches the button as a press of its own. Keys go on as before.
    auto stop = Gtk::EventControllerLegacy::create();
    stop->signal_event().connect(
        [](const Glib::RefPtr<const Gdk::Event>& event) {
          switch (event->get_event_type()) {
            case Gdk::Event::Type::KEY_PRESS:
            case Gdk::Event::Type::KEY_RELEASE:
            case Gdk::Event::Type::FOCUS_CHANGE: return false;
            default: return true;
          }
        },
        false);
    popover_->add_controller(stop);
    // The popup goes with whatever it hangs from.
    anchorGone_ = (anchor ? anchor : parent)->signal_destroy().connect([this] {
      ownButton_ = nullptr;
      close();
    });
  }
  popover_->signal_closed().connect([this, current] {
    if (closing_ || !current()) return;
    // Closed by a click outside it; that click may be on its own button.
    presses_.closed(ownButton_ && pressedInside(*ownButton_));
    closeHandled_ = false;
    Glib::signal_idle().connect_once([this, current, alive = lifetime_.token()] {
      if (alive.expired()) return;
      closeHandled_ = true;
      if (!current()) return;
      teardown();
      prepareNext(0);
    });
  });

  page_->loadChanged.connect([this, current](PageView::LoadEvent event) {
    if (!current()) return;
    if (event == PageView::LoadEvent::committed) committed();
    if (event == PageView::LoadEvent::finished) startMeasuring();
  });
  // window.close() and a new window close the popup; a new window's address opens as a tab.
  g_signal_connect(page_->webView(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* self = static_cast<ExtensionPopup*>(data);
                     Glib::signal_idle().connect_once([self, alive = self->lifetime_.token(), generation = self->generation_] {
                       if (!alive.expired() && self->generation_ == generation) self->close();
                     });
                   }),
                   this);
  page_->opening.connect([this, current](const std::string& uri) -> PageView* {
    if (!uri.empty() && services_.openTab) services_.openTab(uri);
    Glib::signal_idle().connect_once([this, current] {
      if (current()) close();
    });
    return nullptr;
  });
  if (!loaded) {
    page_->load(url);
  } else if (!page_->loading()) {
    startMeasuring();
  } else if (hasDocument) {
    committed();
  }
  if (parent) popover_->popup();
  // The next opening of this popup finds its process started; its page loads when the pointer comes back.
  // Starting a process holds the main thread until it is launched, so it is started once this popup's page
  // shows, or once it has closed, never while the person waits for it.
  next_ = {id, url};
}

void ExtensionPopup::prepareNext(unsigned delay) {
  if (next_.first.empty()) return;
  nextAhead_.disconnect();
  auto make = [this, alive = lifetime_.token()] {
    if (alive.expired() || next_.first.empty()) return false;
    auto [id, url] = std::exchange(next_, {});
    prepare(id, url, false);
    return false;
  };
  nextAhead_ = delay ? Glib::signal_timeout().connect(make, delay, Glib::PRIORITY_LOW)
                     : Glib::signal_idle().connect(make, Glib::PRIORITY_LOW);
}

// A page loaded ahead is used while what it shows is fresh: a popup reads the state of the tab and of its
// extension as it loads.
std::unique_ptr<PageView> ExtensionPopup::pageFor(const std::shared_ptr<PageConfiguration>& configuration,
                                                  const std::string& url, bool& loaded, bool& committed) {
  loaded = committed = false;
  if (prepared_ && preparedFor_ == configuration) {
    preparedWatch_.disconnect();
    unpark();
    loaded = preparedLoaded_ == url && g_get_monotonic_time() - preparedAt_ < freshFor && !prepared_->processGone();
    committed = loaded && preparedCommitted_ && *preparedCommitted_;
    preparedFor_.reset();
    preparedLoaded_.clear();
    preparedCommitted_.reset();
    return std::move(prepared_);
  }
  return std::make_unique<PageView>(PageSetup::of(*configuration, services_.engine));
}

// Making the page starts its web process, which on a busy machine takes seconds; loading it ahead runs its
// scripts before the click, so that the click finds it drawn.
void ExtensionPopup::prepare(const std::string& id, const std::string& url, bool load) {
  auto configuration = services_.configuration ? services_.configuration(url) : nullptr;
  if (!configuration) return;
  if (!prepared_ || preparedFor_ != configuration || prepared_->processGone()) {
    preparedWatch_.disconnect();
    unpark();
    prepared_ = std::make_unique<PageView>(PageSetup::of(*configuration, services_.engine));
    preparedFor_ = std::move(configuration);
    preparedLoaded_.clear();
    preparedCommitted_.reset();
    // The engine starts a page's web process only when it first needs it; a script asks for it without
    // a navigation that the popup's page would have to wait out or replace.
    if (!load) prepared_->evaluate("0", PageView::World::program, [](auto, auto) {});
  }
  preparedURL_ = url;
  // Laid out at the size it had last; a popup never opened yet at the smallest, so that the page, not the
  // view, decides its first size.
  park(presses_.remembered(id).value_or(PopupSize{PopupSizing::smallest, PopupSizing::smallest}));
  if (!load || (preparedLoaded_ == url && g_get_monotonic_time() - preparedAt_ < reloadAfter)) return;
  auto committed = std::make_shared<bool>(false);
  preparedWatch_.disconnect();
  preparedWatch_ = prepared_->loadChanged.connect([committed](PageView::LoadEvent event) {
    if (event == PageView::LoadEvent::committed) *committed = true;
  });
  preparedCommitted_ = committed;
  preparedLoaded_ = url;
  preparedAt_ = g_get_monotonic_time();
  prepared_->load(url);
}

bool ExtensionPopup::prepared(const std::string& url) const {
  return prepared_ && services_.configuration && services_.configuration(url) == preparedFor_;
}

bool ExtensionPopup::preparedLoaded(const std::string& url) const {
  return prepared(url) && preparedLoaded_ == url && preparedCommitted_ && *preparedCommitted_ &&
         g_get_monotonic_time() - preparedAt_ < freshFor;
}

void ExtensionPopup::dropStalePrepared() {
  if (!prepared_ || prepared(preparedURL_)) return;
  preparedWatch_.disconnect();
  unpark();
  prepared_.reset();
  preparedFor_.reset();
  preparedLoaded_.clear();
  preparedCommitted_.reset();
}

// The page made ahead waits in a corner of the window, one pixel of it showing, at an alpha no eye sees,
// and laid out at the popup's size: the engine counts a page as shown only while its view is mapped, and
// holds back a hidden page's animation frames and drawing, so a page made off screen would build and paint
// itself only once the popup maps. Here it is drawn by the time of the click.
void ExtensionPopup::park(PopupSize size) {
  Gtk::Overlay* dock = services_.dock ? services_.dock() : nullptr;
  if (!prepared_ || !dock) return;
  if (!parking_) {
    parking_ = std::make_unique<Gtk::ScrolledWindow>();
    parking_->add_css_class("tolva-popup-ahead");
    parking_->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::EXTERNAL);
    parking_->set_size_request(1, 1);
    parking_->set_halign(Gtk::Align::START);
    parking_->set_valign(Gtk::Align::START);
    parking_->set_can_target(false);
    parking_->set_can_focus(false);
    parking_->set_opacity(1.0 / 255);
  }
  if (parking_->get_parent() != dock) {
    if (auto* old = dynamic_cast<Gtk::Overlay*>(parking_->get_parent())) old->remove_overlay(*parking_);
    dock->add_overlay(*parking_);
  }
  Gtk::Widget* web = prepared_->widget();
  web->set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
  if (!web->get_parent()) parking_->set_child(*web);
}

void ExtensionPopup::unpark() {
  if (!prepared_ || !parking_) return;
  Gtk::Widget* web = prepared_->widget();
  auto* viewport = dynamic_cast<Gtk::Viewport*>(web->get_parent());
  if (!viewport || viewport->get_parent() != parking_.get()) return;
  viewport->unset_child();
  parking_->unset_child();
  web->set_size_request(-1, -1);
}

// The waits for a page that never says it has loaded count from when it has a document at all: before
// that there is nothing to measure or show. Its size is taken as soon as the document has been read,
// without waiting for its images and fonts.
void ExtensionPopup::committed() {
  if (measureFallback_.connected() || shown_) return;
  auto alive = lifetime_.token();
  const unsigned generation = generation_;
  auto current = [this, alive, generation] { return !alive.expired() && generation_ == generation && popover_; };
  parsed_ = Glib::signal_timeout().connect(
      [this, current] {
        if (!current() || measuring_) return false;
        page_->evaluate("document.readyState", PageView::World::program,
                        [this, current](std::optional<nlohmann::json> value, std::optional<PageView::Failure>) {
                          if (current() && value && value->is_string() && *value != "loading") startMeasuring();
                        });
        return true;
      },
      50);
  measureFallback_ = Glib::signal_timeout().connect(
      [this, current] {
        if (!current()) return false;
        if (!shown_) measure(true);
        startMeasuring();
        return false;
      },
      static_cast<unsigned>(PopupSizing::measureFallback * 1000));
  revealFallback_ = Glib::signal_timeout().connect(
      [this, current] {
        if (current()) reveal();
        return false;
      },
      static_cast<unsigned>(PopupSizing::revealFallback * 1000));
}

// The press that closes the popup by autohide never reaches the window on this toolkit; any press the
// window sees after that close has been handled is a new one, and a click it makes on the button opens.
void ExtensionPopup::watchPresses(Gtk::Widget& anchor) {
  auto* root = dynamic_cast<Gtk::Widget*>(anchor.get_root());
  if (!root || root == pressesWatched_) return;
  pressesWatched_ = root;
  auto watch = Gtk::EventControllerLegacy::create();
  watch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  watch->signal_event().connect(
      [this, alive = lifetime_.token()](const Glib::RefPtr<const Gdk::Event>& event) {
        if (!alive.expired() && closeHandled_ && event->get_event_type() == Gdk::Event::Type::BUTTON_PRESS)
          presses_.pressBegan();
        return false;
      },
      false);
  root->add_controller(watch);
  root->signal_destroy().connect([this, alive = lifetime_.token(), root] {
    if (!alive.expired() && pressesWatched_ == root) pressesWatched_ = nullptr;
  });
}

void ExtensionPopup::close() {
  if (!popover_ && !page_) return;
  presses_.closed(false);
  teardown();
  prepareNext(0);
}

void ExtensionPopup::teardown() {
  timer_.disconnect();
  follow_.disconnect();
  measureFallback_.disconnect();
  revealFallback_.disconnect();
  parsed_.disconnect();
  anchorGone_.disconnect();
  ++generation_;
  if (page_) g_signal_handlers_disconnect_by_data(page_->webView(), this);
  if (popover_) {
    closing_ = true;
    popover_->popdown();
    closing_ = false;
    if (frame_ && page_)
      if (auto* viewport = dynamic_cast<Gtk::Viewport*>(page_->widget()->get_parent())) viewport->unset_child();
    if (popover_->get_parent()) popover_->unparent();
    popover_.reset();
  }
  frame_ = nullptr;
  spinner_ = nullptr;
  page_.reset();
  if (ownButton_) ownButton_->set_has_tooltip(true);
  ownButton_ = nullptr;
  id_.clear();
}

// The first measurement: while the page is not shown yet, it takes whatever size the page asks for.
void ExtensionPopup::measure(bool full) {
  if (!page_ || shown_) return;
  auto alive = lifetime_.token();
  const unsigned generation = generation_;
  page_->evaluate(full ? PopupSizing::measureScript() : PopupSizing::growScript(), PageView::World::page,
                  [this, alive, generation](std::optional<nlohmann::json> value, std::optional<PageView::Failure>) {
                    if (alive.expired() || generation != generation_ || shown_ || !value) return;
                    if (auto size = PopupSizing::measured(*value)) resize(*size);
                  });
}

void ExtensionPopup::startMeasuring() {
  if (measuring_) return;
  measuring_ = true;
  parsed_.disconnect();
  if (!shown_) measure(true);
  ticks_ = 0;
  fires_ = 0;
  auto alive = lifetime_.token();
  timer_ = Glib::signal_timeout().connect(
      [this, alive] {
        if (alive.expired()) return false;
        ++fires_;
        if (page_ && popover_ && shown_) {
          ++ticks_;
          remeasure(ticks_ <= PopupSizing::fullRemeasures);
        }
        if (fires_ < PopupSizing::remeasureFires) return true;
        settle();
        return false;
      },
      static_cast<unsigned>(PopupSizing::remeasureEvery * 1000));
}

void ExtensionPopup::remeasure(bool full) {
  if (!page_ || !popover_ || !shown_) return;
  auto alive = lifetime_.token();
  const unsigned generation = generation_;
  page_->evaluate(full ? PopupSizing::measureScript() : PopupSizing::growScript(), PageView::World::page,
                  [this, alive, generation, full](std::optional<nlohmann::json> value, std::optional<PageView::Failure>) {
                    if (alive.expired() || generation != generation_ || !popover_ || !value) return;
                    if (full) {
                      auto size = PopupSizing::measured(*value);
                      if (size && PopupSizing::differs(size_, *size, 2)) resize(*size);
                    } else if (auto size = PopupSizing::grown(size_, *value)) {
                      resize(*size);
                    }
                  });
}

// Past its opening the popup may only grow, but it keeps following for as long as it is open: a page
// whose content comes late (an answer of its background, of a program it talks to) is not cut off.
void ExtensionPopup::settle() {
  if (!popover_) return;
  popover_->add_css_class("settled");
  auto alive = lifetime_.token();
  follow_ = Glib::signal_timeout().connect(
      [this, alive] {
        if (alive.expired()) return false;
        remeasure(false);
        return true;
      },
      static_cast<unsigned>(PopupSizing::followEvery * 1000));
}

void ExtensionPopup::resize(PopupSize size) {
  if (!popover_ || !frame_) return;
  if (PopupSizing::differs(size_, size, 1)) {
    size_ = size;
    frame_->set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
  }
  if (!id_.empty()) presses_.remember(id_, size);
  reveal();
}

void ExtensionPopup::reveal() {
  if (shown_ || !popover_ || !frame_) return;
  shown_ = true;
  if (page_) page_->widget()->set_opacity(1);
  if (spinner_) {
    spinner_->stop();
    spinner_->set_visible(false);
  }
  // Once the page has drawn itself in the popup.
  prepareNext(nextAfterShown);
}

}  // namespace tolva
