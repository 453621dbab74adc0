/*
 * Shows an extension's button as a picture or, failing that, a letter, with a badge laid over it.
 * show() asks textureOf() for a texture, and whether one came back decides which of the two is
 * visible. It sets every changing property anew, so the same widget can be shown again for another
 * state.
 */
#include "strip/ExtensionIcon.h"

#include <cstdio>

#include <gdkmm/memorytexture.h>
#include <glibmm/bytes.h>

#include "browser/extension_models/ExtensionButton.h"
#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/ExtensionIconTexture.h"

namespace tolva {

namespace {

// The picture or file closest above the pixels wanted (the screen may be scaled), else the largest.
template <class Map>
typename Map::const_iterator best(const Map& map, int pixels) {
  // With sizes 16, 32 and 48, a wish for 20 gives 32 and a wish for 64 gives 48. The map must not
  // be empty, which the callers check first.
  auto it = map.lower_bound(pixels);
  return it != map.end() ? it : std::prev(map.end());
}

// Pixels held in memory win over files. If the chosen picture is malformed the result is empty,
// and the files are not tried.
Glib::RefPtr<Gdk::Texture> textureOf(const ExtensionButton& button, int pixels) {
  const auto& icon = button.icon;
  if (!icon.pictures.empty()) {
    const auto& picture = best(icon.pictures, pixels)->second;
    // The texture reads width × height × 4 bytes, so 16 by 16 needs exactly 1024. The cast comes
    // first so the product is not computed in int.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
      return {};
    // The bytes are copied, so the texture does not depend on the button staying alive.
    auto bytes = Glib::Bytes::create(picture.rgba.data(), picture.rgba.size());
    return Gdk::MemoryTexture::create(picture.width, picture.height, Gdk::MemoryTexture::Format::R8G8B8A8, bytes,
                                      static_cast<gsize>(picture.width) * 4);
  }
  if (!icon.paths.empty() && button.extension) {
    ExtensionFiles files(button.extension);
    return ExtensionIconTexture::load(files, best(icon.paths, pixels)->second, pixels);
  }
  return {};
}

// Colour channels stay 0 to 255, while alpha is scaled to 0 to 1.
std::string css(const ExtensionButton& button) {
  char text[160];
  const auto& b = button.badgeBackground;
  const auto& t = button.badgeText;
  std::snprintf(text, sizeof text,
                "label { background-color: rgba(%d,%d,%d,%.3f); color: rgba(%d,%d,%d,%.3f); }", b[0], b[1], b[2],
                b[3] / 255.0, t[0], t[1], t[2], t[3] / 255.0);
  return text;
}

}  // namespace

ExtensionIcon::ExtensionIcon(int size) : size_(size) {
  add_css_class("tolva-extension-icon");
  // The extra 4 leaves 2 around the centred picture, so the badge in the corner reaches past its
  // edge.
  set_size_request(size + 4, size + 4);
  picture_.set_size_request(size, size);
  picture_.set_can_shrink(true);
  picture_.set_halign(Gtk::Align::CENTER);
  picture_.set_valign(Gtk::Align::CENTER);
  set_child(picture_);
  letter_.add_css_class("tolva-extension-letter");
  letter_.set_size_request(size, size);
  letter_.set_halign(Gtk::Align::CENTER);
  letter_.set_valign(Gtk::Align::CENTER);
  add_overlay(letter_);
  badge_.add_css_class("tolva-extension-badge");
  badge_.set_halign(Gtk::Align::END);
  badge_.set_valign(Gtk::Align::END);
  // Clicks on the badge pass to what lies under it.
  badge_.set_can_target(false);
  badgeStyle_ = Gtk::CssProvider::create();
  // One step above the application's priority, so the extension's colours win over the
  // application's stylesheet, on this label only.
  badge_.get_style_context()->add_provider(badgeStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  add_overlay(badge_);
  set_overflow(Gtk::Overflow::VISIBLE);
}

void ExtensionIcon::show(const ExtensionButton& button) {
  // Points become device pixels: size 16 at scale 2 asks for 32.
  auto texture = textureOf(button, size_ * std::max(1, get_scale_factor()));
  picture_.set_paintable(texture);
  picture_.set_visible(static_cast<bool>(texture));
  letter_.set_text(button.letter());
  letter_.set_visible(!texture);
  picture_.set_opacity(button.enabled ? 1.0 : 0.4);
  letter_.set_opacity(button.enabled ? 1.0 : 0.4);
  badge_.set_text(button.badge);
  badge_.set_visible(!button.badge.empty());
  badgeStyle_->load_from_data(css(button));
}

}  // namespace tolva
