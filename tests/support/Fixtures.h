#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TolvaPaths.h"

namespace tolva::test {

// The text of a file under tests/fixtures, e.g. "passwords/signin.html"; empty when it is missing.
inline std::string fixtureText(const std::string& name) {
  std::ifstream in(std::string(TOLVA_TEST_FIXTURES) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The PNG encoding of an image; takes the image over.
inline std::string pngBytes(GdkPixbuf* image) {
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", nullptr, nullptr);
  std::string out(buffer ? buffer : "", buffer ? size : 0);
  g_free(buffer);
  g_object_unref(image);
  return out;
}

}  // namespace tolva::test
