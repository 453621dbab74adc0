#pragma once
#include <functional>
#include <string>
#include <vector>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

// chrome.fontSettings: the installed font families and fixed default sizes, none of them for an
// extension to control; every setter and clearer is taken and changes nothing.
class FontSettingCalls : public BrowserCallGroup {
 public:
  static constexpr const char* notControllable = "not_controllable";

  // `families` lists the installed font families in the font map's order.
  explicit FontSettingCalls(std::function<std::vector<std::string>()> families) : families_(std::move(families)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // Fontconfig's families as Pango's font map lists them.
  static std::vector<std::string> installedFamilies();

 private:
  std::function<std::vector<std::string>()> families_;
};

}  // namespace tolva
