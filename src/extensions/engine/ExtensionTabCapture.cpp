/*
 * Turns what a web view shows into a base64 data URL, as PNG or JPEG. capture() starts an
 * asynchronous WebKit snapshot and hands a heap-allocated Wait to its callback, which encodes the
 * texture and calls done. Each failure on the way, from a null view to an encoder that yields no
 * bytes, ends as an empty optional without the reason.
 */
#include "extensions/engine/ExtensionTabCapture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tolva {

namespace {

// Carries the request across the asynchronous snapshot; the callback takes ownership and frees it
// after done has run.
struct Wait {
  ExtensionTabCapture::Format format;
  int quality;
  std::function<void(std::optional<std::string>)> done;
};

// PNG is written by GDK directly and ignores quality; JPEG goes through a GdkPixbuf, which needs
// the pixels repacked first.
std::optional<std::string> encode(GdkTexture* texture, ExtensionTabCapture::Format format, int quality) {
  if (format == ExtensionTabCapture::Format::png) {
    GBytes* bytes = gdk_texture_save_to_png_bytes(texture);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size));
    std::optional<std::string> out;
    if (size) out = ExtensionTabCapture::dataUrl("image/png", data, size);
    g_bytes_unref(bytes);
    return out;
  }
  const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  if (width <= 0 || height <= 0) return std::nullopt;
  // Four bytes a pixel with no row padding: 100×50 takes 20000 bytes at a stride of 400. The cast
  // comes first so that the product is computed in size_t, not int.
  std::vector<guchar> pixels(static_cast<size_t>(width) * height * 4);
  gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
  // B,G,R,A in memory (Cairo's ARGB32 on little-endian machines) to R,G,B.
  std::vector<guchar> rgb(static_cast<size_t>(width) * height * 3);
  // Bytes 10, 20, 30, 255 become 30, 20, 10; the alpha byte is dropped.
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    rgb[i * 3] = pixels[i * 4 + 2];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4];
  }
  // The pixbuf borrows rgb without copying it, so the vector must outlive the unref below.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3,
                                               nullptr, nullptr);
  if (!pixbuf) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  const std::string q = std::to_string(std::clamp(quality, 0, 100));
  std::optional<std::string> out;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", q.c_str(), nullptr) && size)
    out = ExtensionTabCapture::dataUrl("image/jpeg", reinterpret_cast<const unsigned char*>(buffer), size);
  // The buffer is still null if saving failed, which g_free accepts.
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

}  // namespace

std::string ExtensionTabCapture::dataUrl(const std::string& mime, const unsigned char* bytes, std::size_t size) {
  gchar* text = g_base64_encode(bytes, size);
  std::string out = "data:" + mime + ";base64," + text;
  g_free(text);
  return out;
}

void ExtensionTabCapture::capture(WebKitWebView* view, Format format, int quality,
                                  std::function<void(std::optional<std::string>)> done) {
  // Without a view, done runs at once, before capture() returns.
  if (!view) return done(std::nullopt);
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Wait> wait(static_cast<Wait*>(data));
        GError* error = nullptr;
        GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) g_error_free(error);
        std::optional<std::string> out;
        if (texture) {
          out = encode(texture, wait->format, wait->quality);
          g_object_unref(texture);
        }
        wait->done(std::move(out));
      },
      new Wait{format, quality, std::move(done)});
}

}  // namespace tolva
