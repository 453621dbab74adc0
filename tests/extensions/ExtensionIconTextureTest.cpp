/*
 * Writes an extension with a raster icon, an SVG icon and several unusable files, then loads each
 * as a texture through ExtensionFiles. The icon set picks the path for a size, and the texture's
 * width shows whether the picture was scaled.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <gtkmm/init.h>

#include "Fixtures.h"
#include "TempDir.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/ExtensionIconTexture.h"

namespace tolva {
namespace {

TEST(ExtensionIconTexture, RasterKeepsItsSizeSvgTakesTheOneAskedAndRefusedFilesGiveNothing) {
  // Registers gtkmm's wrapper types, which must happen before a texture is handled as a gtkmm
  // object.
  Gtk::init_gtkmm_internals();
  test::TempDir dir;
  const auto root = dir / "ext";
  std::filesystem::create_directories(root);
  std::ofstream(root / "manifest.json") << R"({"manifest_version":3,"name":"Icons","version":"1","icons":{"48":"icon48.png","128":"icon.svg"}})";
  std::ofstream(root / "icon48.png", std::ios::binary) << test::pngBytes(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48));
  std::ofstream(root / "icon.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="red"/></svg>)";
  std::ofstream(root / "broken.png") << "not a picture";
  // A proper picture, so that getting nothing through link.png shows the link was refused, not
  // that decoding failed.
  std::ofstream(dir / "outside.png", std::ios::binary) << test::pngBytes(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 8, 8));
  std::filesystem::create_symlink(dir / "outside.png", root / "link.png");
  const auto extension = Extension::read(root, "en", "local-0123abcd");
  ASSERT_TRUE(extension->usable());
  ExtensionFiles files(extension);
  // For 32 the 48 pixel icon is chosen and stays 48 wide. For 96 the SVG is chosen and drawn at
  // the size asked, 96 or 24, whatever its own 16.
  struct Case {
    std::string path;
    int size;
    int width;  // 0: no picture
  } cases[] = {
      {extension->icons().best(32), 32, 48},
      {extension->icons().best(96), 96, 96},
      {extension->icons().best(96), 24, 24},
      {"broken.png", 16, 0},
      {"link.png", 16, 0},
      {"../outside.png", 16, 0},
      {"missing.png", 16, 0},
  };
  for (const auto& c : cases) {
    const auto texture = ExtensionIconTexture::load(files, c.path, c.size);
    EXPECT_EQ(texture ? texture->get_width() : 0, c.width) << c.path << " at " << c.size;
  }
}

}  // namespace
}  // namespace tolva
