#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "pages/PageSecurity.h"

namespace tolva {

// What a Tab asks of its web page. PageView implements it over WebKit; tests use a fake.
// Methods added later get a default body so fakes keep compiling.
class Page {
 public:
  virtual ~Page() = default;

  virtual void load(const std::string& url) = 0;
  virtual void reload() = 0;
  virtual void stop() = 0;
  // Whether it was ever sent anywhere, and so has a web process or has one starting.
  virtual bool started() const { return true; }
  virtual void goBack() = 0;
  virtual void goForward() = 0;

  virtual std::string url() const = 0;
  virtual std::string title() const = 0;
  virtual double progress() const = 0;
  virtual bool loading() const = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;

  // Back/forward list as opaque bytes, kept while a tab sleeps.
  virtual std::vector<std::uint8_t> interactionState() const { return {}; }
  virtual void restoreInteractionState(const std::vector<std::uint8_t>&) {}

  virtual double zoom() const { return 1.0; }
  virtual void setZoom(double) {}
  virtual bool muted() const { return false; }
  virtual void setMuted(bool) {}
  virtual bool playingAudio() const { return false; }

  // The TLS state of the committed page; nothing when the page did not come over TLS or the engine does
  // not know (yet).
  virtual std::optional<PageSecurity> security() const { return std::nullopt; }

  // The engine's web inspector for this page. Without one nothing shows and the calls do nothing.
  virtual bool inspectorShown() const { return false; }
  virtual void showInspector() {}
  virtual void closeInspector() {}

  sigc::signal<void()> titleChanged;
  sigc::signal<void()> urlChanged;
  sigc::signal<void()> progressChanged;
  sigc::signal<void()> loadingChanged;
  sigc::signal<void()> historyChanged;  // canGoBack / canGoForward
  sigc::signal<void()> audioChanged;
  sigc::signal<void()> inspectorChanged;
};

}  // namespace tolva
