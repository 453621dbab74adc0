#pragma once
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace tolva {

// The load-failure page laid over a page that could not be loaded: what went wrong, the error code, the
// address that failed, and buttons to edit the address or try again. It only draws; the actions come in.
class FailurePage : public Gtk::Box {
 public:
  struct Failure {
    std::string title;   // already translated
    std::string detail;  // already translated
    std::optional<int> code;  // the engine's error code, for support; none for the program's own reasons
    std::optional<std::string> url;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  FailurePage(const Failure& failure, std::function<void()> retry, std::function<void()> edit);

  // The address line: the host of the URL, or the whole address when it has none.
  static std::string shownAddress(const std::string& url);

  Gtk::Button& editButton() { return edit_; }
  Gtk::Button& retryButton() { return retry_; }
  bool showsAddress() const { return address_.get_visible(); }
  std::string addressText() const { return address_.get_text(); }
  std::string codeText() const { return code_.get_text(); }

 private:
  Gtk::Label title_, detail_, code_, address_, note_;
  Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 10};
  Gtk::Button edit_, retry_;
  std::function<void()> onRetry_, onEdit_;
};

}  // namespace tolva
