#pragma once
#include <functional>
#include <memory>

namespace Gtk {
class Window;
}

namespace tolva {

// The notice that a security key waits to be touched, over the browser's window, with a way to give up.
// Hidden again when the key has answered or the request ended.
class TouchNotice {
 public:
  explicit TouchNotice(std::function<void()> cancelled);
  ~TouchNotice();
  TouchNotice(const TouchNotice&) = delete;
  TouchNotice& operator=(const TouchNotice&) = delete;

  void show();
  void hide();
  bool shown() const;

 private:
  std::function<void()> cancelled_;
  std::unique_ptr<Gtk::Window> window_;
};

}  // namespace tolva
