/*
 * Copies a rectangle of an X display's root window into RGB triples, then counts colours in it or
 * writes it as a PNG. Taking a grab opens a connection to the display and closes it before
 * returning, so a finished grab owns its pixels and needs no server afterwards. Counting and
 * saving read that vector alone.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>

namespace tolva::test {

std::optional<ScreenGrab> ScreenGrab::take(const std::string& display, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  Display* server = XOpenDisplay(display.c_str());
  if (!server) return std::nullopt;
  XImage* image = XGetImage(server, DefaultRootWindow(server), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::optional<ScreenGrab> out;
  if (image) {
    ScreenGrab grab;
    grab.width = width;
    grab.height = height;
    grab.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        const unsigned long p = XGetPixel(image, column, row);
        // Each mask keeps one channel and the shift brings it down to 0 to 255, for pixels laid
        // out as 0xRRGGBB: 0x336699 gives 0x33, 0x66 and 0x99.
        grab.pixels.push_back({static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                               static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                               static_cast<std::uint8_t>(p & image->blue_mask)});
      }
    XDestroyImage(image);
    out = std::move(grab);
  }
  XCloseDisplay(server);
  return out;
}

std::size_t ScreenGrab::count(std::array<std::uint8_t, 3> colour, int tolerance) const {
  std::size_t near = 0;
  for (const auto& p : pixels)
    if (std::abs(p[0] - colour[0]) <= tolerance && std::abs(p[1] - colour[1]) <= tolerance &&
        std::abs(p[2] - colour[2]) <= tolerance)
      ++near;
  return near;
}

bool ScreenGrab::save(const std::filesystem::path& file) const {
  std::vector<guchar> bytes;
  bytes.reserve(pixels.size() * 3);
  for (const auto& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
  // The picture borrows the bytes instead of copying them, so the vector has to outlive it. Rows
  // are packed without padding, width * 3 bytes apart.
  GdkPixbuf* picture = gdk_pixbuf_new_from_data(bytes.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3,
                                                nullptr, nullptr);
  if (!picture) return false;
  const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved;
}

}  // namespace tolva::test
