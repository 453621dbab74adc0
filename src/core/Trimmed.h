#pragma once
#include <glib.h>

#include <string>

namespace tolva {

// The text without ASCII white space and line breaks at either end.
inline std::string trimmed(const std::string& text) {
  gchar* copy = g_strdup(text.c_str());
  g_strstrip(copy);
  std::string out = copy;
  g_free(copy);
  return out;
}

}  // namespace tolva
