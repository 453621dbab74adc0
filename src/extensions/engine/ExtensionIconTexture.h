#pragma once
#include <gdkmm/texture.h>

#include <string>

namespace tolva {

class ExtensionFiles;

// Makes a drawable picture from an extension's icon file, read through the scheme's file rules so an
// icon path can never reach outside the extension. PNG, JPEG and the other raster formats keep their own
// size; SVG is drawn at the size asked for.
struct ExtensionIconTexture {
  // nullptr when the file is refused, missing or not a picture.
  static Glib::RefPtr<Gdk::Texture> load(const ExtensionFiles& files, const std::string& path, int size);
};

}  // namespace tolva
