/*
 * Shows whether a tab is muted and toggles that on a click. The click changes only the tab; its
 * change signal then brings refresh() to update the icon and tooltip.
 */
#include "strip/Speaker.h"

#include "core/InterfaceLanguage.h"
#include "pages/Tab.h"
#include "strip/Symbols.h"

namespace tolva {

Speaker::Speaker(std::shared_ptr<Tab> tab) : tab_(std::move(tab)) {
  add_css_class("tolva-speaker");
  set_has_frame(false);
  set_size_request(15, 15);
  set_valign(Gtk::Align::CENTER);
  image_.set_pixel_size(10);
  set_child(image_);
  refresh();
  watch_ = tab_->muted.changed.connect([this](const bool&) { refresh(); });
  signal_clicked().connect([this] { tab_->toggleMuted(); });
}

// The tab is shared and may outlive the button, whose handler captures `this`.
Speaker::~Speaker() { watch_.disconnect(); }

void Speaker::refresh() {
  bool muted = tab_->muted();
  image_.set_from_icon_name(Symbols::iconName(muted ? "speaker.slash.fill" : "speaker.wave.2.fill"));
  set_tooltip_text(muted ? tr("Unmute Tab") : tr("Mute Tab"));
}

}  // namespace tolva
