/*
 * Answers font questions from a family list supplied at construction and from fixed sizes. The
 * list is asked for anew on each getFontList call, and installedFamilies can serve as its source.
 */
#include "browser/extension_calls/FontSettingCalls.h"

#include <pango/pangocairo.h>

#include "browser/extension_calls/BrowserCall.h"

using nlohmann::json;

namespace tolva {

std::vector<std::string> FontSettingCalls::installedFamilies() {
  std::vector<std::string> out;
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  for (int i = 0; i < count; ++i)
    if (const char* name = pango_font_family_get_name(families[i])) out.push_back(name);
  // Only the array is ours to free; the families and their names belong to Pango, and the names
  // were copied into strings above.
  g_free(families);
  return out;
}

void FontSettingCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const std::string& api = call.api;
  if (api == "fontSettings.getFontList") {
    json list = json::array();
    for (const auto& family : families_()) list.push_back({{"fontId", family}, {"displayName", family}});
    return reply(list, std::nullopt);
  }
  if (api == "fontSettings.getFont") return reply({{"fontId", ""}, {"levelOfControl", notControllable}}, std::nullopt);
  static const std::pair<const char*, int> sizes[] = {{"fontSettings.getDefaultFontSize", 16},
                                                      {"fontSettings.getDefaultFixedFontSize", 13},
                                                      {"fontSettings.getMinimumFontSize", 0}};
  for (const auto& [name, pixels] : sizes)
    if (api == name) return reply({{"pixelSize", pixels}, {"levelOfControl", notControllable}}, std::nullopt);
  // Matched by prefix and answered without an error, so an extension that tries to change a font
  // carries on as if it had worked.
  if (api.starts_with("fontSettings.set") || api.starts_with("fontSettings.clear")) return reply(nullptr, std::nullopt);
  reply(nullptr, api + " isn't available in Tolva");
}

}  // namespace tolva
