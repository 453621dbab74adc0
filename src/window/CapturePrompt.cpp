/*
 * Turns the browser's pending capture question into a capsule that slides up and back. The
 * constructor builds the widgets and subscribes to the question's changes; show() then fills and
 * reveals them, or hides them when there is none. The buttons only pass the answer to the browser:
 * the capsule goes when the question changes.
 */
#include "window/CapturePrompt.h"

#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

CapturePrompt::CapturePrompt(Browser& browser) : browser_(browser) {
  set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
  set_transition_duration(300);
  set_halign(Gtk::Align::CENTER);
  capsule_.add_css_class("tolva-capsule");
  capsule_.set_valign(Gtk::Align::CENTER);
  icon_.add_css_class("tolva-capture-icon");
  sentence_.add_css_class("tolva-capture-text");
  allow_.set_label(tr("Allow"));
  allow_.add_css_class("tolva-allow");
  deny_.set_label(tr("Don't allow"));
  deny_.add_css_class("tolva-deny");
  for (auto* button : {&allow_, &deny_}) button->set_has_frame(false);
  capsule_.append(icon_);
  capsule_.append(sentence_);
  capsule_.append(allow_);
  capsule_.append(deny_);
  set_child(capsule_);

  allow_.signal_clicked().connect([this] { browser_.questions.allowCapture(); });
  deny_.signal_clicked().connect([this] { browser_.questions.denyCapture(); });
  // Tied to this widget, the subscription ends with it; otherwise the captured pointer would
  // dangle.
  browser_.questions.asking.changed.connect(
      sigc::track_obj([this](const std::optional<CaptureChoice::Ask>& ask) { show(ask); }, *this));
  // A question may already be waiting, and no change would announce it.
  show(browser_.questions.asking());
}

std::string CapturePrompt::iconFor(const std::string& wants) {
  return wants == CaptureChoice::wants(CaptureChoice::Kind::microphone) ? "audio-input-microphone-symbolic"
                                                                         : "camera-video-symbolic";
}

void CapturePrompt::show(const std::optional<CaptureChoice::Ask>& ask) {
  // The last question stays written while the capsule slides away.
  if (ask) {
    icon_.set_from_icon_name(iconFor(ask->wants));
    sentence_.set_text(tr("%@ wants to use your %@", {ask->host, ask->wants}));
  }
  // No clicks while sliding away, or a late one would answer a question already gone.
  set_can_target(ask.has_value());
  set_reveal_child(ask.has_value());
}

}  // namespace tolva
