/*
 * Reads an icon file whole and decodes it into a texture. Files named as SVG go through a pixbuf
 * loader so they can be rendered at a chosen size; other types are decoded directly and the size
 * is ignored. A failure at any step gives an empty pointer.
 */
#include "extensions/engine/ExtensionIconTexture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "extensions/engine/ExtensionFiles.h"

namespace tolva {

Glib::RefPtr<Gdk::Texture> ExtensionIconTexture::load(const ExtensionFiles& files, const std::string& path, int size) {
  ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
  const auto file = files.open("/" + path, refusal);
  if (!file.isOpen()) return {};
  const auto bytes = file.readAll();
  if (bytes.empty()) return {};
  if (ExtensionFiles::mimeType(path) == "image/svg+xml") {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", &error);
    if (!loader) {
      g_clear_error(&error);
      return {};
    }
    // The size must be set before the first write, as the loader settles it while parsing; 0 or
    // less keeps the picture's own size.
    if (size > 0) gdk_pixbuf_loader_set_size(loader, size, size);
    const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) &&
                    gdk_pixbuf_loader_close(loader, &error);
    Glib::RefPtr<Gdk::Texture> texture;
    // The pixbuf belongs to the loader, so the texture is made before the loader is released.
    if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr)
      texture = Glib::wrap(gdk_texture_new_for_pixbuf(pixbuf));
    // A loader has to be closed before its last reference goes, even after a failed write.
    if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
    g_clear_error(&error);
    g_object_unref(loader);
    return texture;
  }
  GError* error = nullptr;
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GdkTexture* texture = gdk_texture_new_from_bytes(data, &error);
  g_bytes_unref(data);
  g_clear_error(&error);
  return texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
}

}  // namespace tolva
