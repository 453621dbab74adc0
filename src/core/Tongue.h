#pragma once
#include <string>
#include <vector>

namespace tolva {

// Every user-visible text goes through tr(): the English text is the key, and a text missing from the
// catalogue of the interface language shows as the English text.
std::string tr(const std::string& key);
// Fills "%@", "%s", "%d", "%ld", "%lld", "%u" and positional "%1$@"-style markers with the arguments in
// order (callers format numbers themselves); "%%" is a percent sign.
std::string tr(const std::string& key, const std::vector<std::string>& args);

}  // namespace tolva
