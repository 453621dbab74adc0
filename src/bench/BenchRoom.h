#pragma once
#include <functional>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

// The off-screen window in which bench pages that no window shows are laid out and rendered. GTK and
// WebKit draw nothing unmapped, so it is a real, presented window, moved off the visible screen under
// X11. Every page in it fills it (1280 × 800). Made once and kept.
class BenchRoom {
 public:
  static constexpr int width = 1280;
  static constexpr int height = 800;
  static constexpr int offscreen = -20000;

  BenchRoom();
  ~BenchRoom();
  BenchRoom(const BenchRoom&) = delete;
  BenchRoom& operator=(const BenchRoom&) = delete;

  GtkWindow* window() const { return window_; }
  void take(WebKitWebView* page);
  void release(WebKitWebView* page);
  bool holds(WebKitWebView* page) const;
  std::vector<WebKitWebView*> pages() const;
  // Lets go of every page the keep test rejects (their tabs are gone).
  void prune(const std::function<bool(WebKitWebView*)>& keep);
  // Moves the window to a screen position (X11 only); used while a real input event is sent.
  void placeAt(int x, int y);
  void hideAway() { placeAt(offscreen, offscreen); }

 private:
  GtkWindow* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
};

}  // namespace tolva
