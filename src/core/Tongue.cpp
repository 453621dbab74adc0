/*
 * Looks texts up in the "tolva" gettext catalogue. The form with arguments translates first and
 * fills the markers afterwards, so a translation can put the arguments in another order.
 */
#include "core/Tongue.h"

#include <libintl.h>

#include <cctype>

namespace tolva {

namespace {

std::string fill(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    if (format[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    // A positional marker leaves the running index alone: "%2$@ of %@" with {"a", "b"} takes index
    // 1, then index 0, and gives "b of a".
    size_t index = next;
    // Positional: %2$@
    size_t k = j;
    while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
    bool positional = k > j && k < format.size() && format[k] == '$';
    if (positional) {
      index = static_cast<size_t>(std::stoul(format.substr(j, k - j))) - 1;
      j = k + 1;
    }
    while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q')) ++j;
    if (j < format.size() && std::string("@sdiufgx").find(format[j]) != std::string::npos) {
      // A marker without an argument for it becomes empty text.
      out += index < args.size() ? args[index] : std::string();
      if (!positional) ++next;
      i = j;
    } else {
      // Not a marker: only the percent sign goes out and i stays, so "5% off" comes through
      // unchanged.
      out.push_back('%');
    }
  }
  return out;
}

}  // namespace

std::string tr(const std::string& key) { return dgettext("tolva", key.c_str()); }

std::string tr(const std::string& key, const std::vector<std::string>& args) { return fill(tr(key), args); }

}  // namespace tolva
