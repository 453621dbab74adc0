#include "passwords/Login.h"

#include <glib.h>

namespace tolva {

std::string Login::hostForm(const std::string& host) {
  gchar* lowered = g_ascii_strdown(host.c_str(), static_cast<gssize>(host.size()));
  std::string out = lowered;
  g_free(lowered);
  if (out.rfind("www.", 0) == 0) out.erase(0, 4);
  return out;
}

}  // namespace tolva
