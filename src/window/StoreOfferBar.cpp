/*
 * Mirrors the model's offer in a sliding capsule. Either model signal leads to one refresh that
 * rereads the whole state, so the order in which they arrive doesn't matter. The button only asks
 * the model to add; the bar changes when the model's values do.
 */
#include "window/StoreOfferBar.h"

#include <sigc++/adaptors/track_obj.h>

#include "browser/extension_models/StoreOfferModel.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

StoreOfferBar::StoreOfferBar(StoreOfferModel& model) : model_(model) {
  set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
  set_transition_duration(250);
  set_halign(Gtk::Align::CENTER);
  add_css_class("tolva-store-offer");
  capsule_.add_css_class("tolva-capsule");
  capsule_.set_valign(Gtk::Align::CENTER);
  icon_.set_from_icon_name("application-x-addon-symbolic");
  icon_.add_css_class("dim-label");
  text_.add_css_class("tolva-store-offer-text");
  ring_.set_size_request(10, 10);
  add_.set_label(tr("Add"));
  add_.set_has_frame(false);
  add_.add_css_class("tolva-allow");
  capsule_.append(icon_);
  capsule_.append(text_);
  capsule_.append(ring_);
  capsule_.append(add_);
  set_child(capsule_);

  add_.signal_clicked().connect([this] { model_.add(); });
  // Tracking this object cuts the connection when the bar is destroyed, so a model that outlives
  // it doesn't call into a dead widget.
  model_.offered.changed.connect(sigc::track_obj([this](const auto&) { show(); }, *this));
  model_.adding.changed.connect(sigc::track_obj([this](const auto&) { show(); }, *this));
  // Applies what the model already holds, which no change signal would report.
  show();
}

void StoreOfferBar::show() {
  const bool shown = model_.offered().has_value();
  const bool adding = model_.adding();
  // While another extension installs the button stays: only this one's own install replaces it.
  text_.set_text(adding ? tr("Adding…") : tr("Add this extension to Tolva"));
  ring_.set_visible(adding);
  // An install can go on after the offer is gone; the ring then stops turning behind the closed
  // bar.
  ring_.set_spinning(adding && shown);
  add_.set_visible(!adding);
  // Stops taking the pointer as soon as the slide out begins, not when it ends.
  set_can_target(shown);
  set_reveal_child(shown);
}

}  // namespace tolva
