#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/revealer.h>

#include "window/FailurePage.h"

namespace tolva {

// The area that shows the current tab's page. It hosts one page widget at a time (taking it from wherever
// it was), fades a page in at its first paint, and lays over it, as the tab requires, the picture that
// stands in for a waking page, the notice of a video playing in the floating window, and the failure page.
class Stage : public Gtk::Overlay {
 public:
  Stage();
  ~Stage() override;

  // The widget to host, or none (a blank, sleeping or floating tab). `unpainted` starts it invisible.
  void host(Gtk::Widget* page, bool unpainted = false);
  Gtk::Widget* hosted() const;
  // Fades the hosted page in (its first paint).
  void fadeIn();

  void setCover(const Glib::RefPtr<Gdk::Texture>& picture);
  void setFloating(bool floating);
  void setFailure(const std::optional<FailurePage::Failure>& failure);

  bool coverShown() const { return cover_.get_reveal_child(); }
  bool floatingShown() const { return floating_.get_reveal_child(); }
  FailurePage* trouble() const { return trouble_; }

  // Actions of the failure page.
  std::function<void()> onRetry;
  std::function<void()> onEdit;

 private:
  static Gtk::Revealer& fader(Gtk::Revealer& revealer, int ms);
  // Follows the hosted widget weakly: a page can be destroyed while shown (its tab closed, its web
  // process gone), and the pointer then clears itself instead of dangling.
  void follow(GtkWidget* page);

  Gtk::Box frame_;  // holds the page widget
  GtkWidget* wanted_ = nullptr;  // weak
  Gtk::Revealer cover_;
  Gtk::Picture coverPicture_;
  Gtk::Revealer floating_;
  Gtk::Label floatingNote_;
  Gtk::Revealer failure_;
  FailurePage* trouble_ = nullptr;
  std::optional<FailurePage::Failure> shownFailure_;
  guint fadeTick_ = 0;
};

}  // namespace tolva
