/*
 * Translates extension shortcuts between text and ShortcutKey. parse() reads what an extension
 * declares, keyName() names a pressed key from the toolkit's spelling, and text() writes a press
 * out again. parse() and keyName() share canonicalKey(), so a declared key and a pressed one end
 * up spelled alike and can be compared with ==.
 */
#include "extensions/engine/ExtensionShortcut.h"
#include "core/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <vector>

namespace tolva {
namespace {

// Lower-case spelling to canonical one, so that lookups ignore case.
const std::map<std::string, std::string>& namedKeys() {
  static const std::map<std::string, std::string> keys = {
      {"comma", "Comma"},         {"period", "Period"},       {"home", "Home"},
      {"end", "End"},             {"pageup", "PageUp"},       {"pagedown", "PageDown"},
      {"space", "Space"},         {"insert", "Insert"},       {"delete", "Delete"},
      {"up", "Up"},               {"down", "Down"},           {"left", "Left"},
      {"right", "Right"},         {"medianexttrack", "MediaNextTrack"}, {"mediaplaypause", "MediaPlayPause"},
      {"mediaprevtrack", "MediaPrevTrack"}, {"mediastop", "MediaStop"}};
  return keys;
}

bool media(const std::string& key) { return key.rfind("Media", 0) == 0; }

// "A".."Z", "0".."9", "F1".."F12" or a named key, in its canonical spelling.
std::string canonicalKey(const std::string& part) {
  if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(part[0]))));
  const auto low = AsciiText::lower(part);
  // The length limit leaves one or two digits, which std::stoi cannot overflow on. "f5" gives
  // "F5", while "f13" is out of range, is not a named key either and ends as an empty string.
  if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f' &&
      std::all_of(low.begin() + 1, low.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int n = std::stoi(low.substr(1));
    if (n >= 1 && n <= 12) return "F" + std::to_string(n);
  }
  const auto it = namedKeys().find(low);
  return it == namedKeys().end() ? std::string() : it->second;
}

}  // namespace

std::optional<ShortcutKey> ExtensionShortcut::parse(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ShortcutKey> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::vector<std::string> parts;
  std::stringstream in(text);
  // Splits at each plus sign and trims spaces, so "Ctrl + Y" reads like "Ctrl+Y". A part of spaces
  // alone becomes empty and is refused later as a modifier or key.
  for (std::string part; std::getline(in, part, '+');) {
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    parts.push_back(part);
  }
  if (parts.empty()) return fail("The shortcut is empty.");
  ShortcutKey press;
  // The last part is the key; those before it must be modifiers.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = AsciiText::lower(parts[i]);
    bool* flag = nullptr;
    // Three spellings share one flag, so "Ctrl+Command+K" is refused as naming a modifier twice.
    if (modifier == "ctrl" || modifier == "command" || modifier == "macctrl") flag = &press.ctrl;
    else if (modifier == "alt") flag = &press.alt;
    else if (modifier == "shift") flag = &press.shift;
    if (!flag) return fail("'" + parts[i] + "' is not a modifier.");
    if (*flag) return fail("'" + parts[i] + "' is named twice.");
    *flag = true;
  }
  press.key = canonicalKey(parts.back());
  if (press.key.empty()) return fail("'" + parts.back() + "' cannot be used in a shortcut.");
  // Must come before the Ctrl or Alt rule, which a media key standing alone would fail.
  if (media(press.key)) {
    if (parts.size() > 1) return fail("A media key takes no modifiers.");
    return press;
  }
  // Shift does not count here, so "Shift+F5" is refused, and so is a bare "F5".
  if (!press.ctrl && !press.alt) return fail("A shortcut needs Ctrl or Alt.");
  // Ctrl+Alt is AltGr on many keyboards.
  if (press.ctrl && press.alt) return fail("A shortcut cannot use both Ctrl and Alt.");
  return press;
}

// Names that differ from the shortcut syntax are mapped first, so "prior" and "page_up" both give
// "PageUp"; the rest, such as "a" or "comma", go through canonicalKey().
std::string ExtensionShortcut::keyName(const std::string& toolkitName) {
  static const std::map<std::string, std::string> toolkit = {
      {"page_up", "PageUp"}, {"prior", "PageUp"}, {"page_down", "PageDown"}, {"next", "PageDown"},
      {"audionext", "MediaNextTrack"}, {"audioplay", "MediaPlayPause"}, {"audiopause", "MediaPlayPause"},
      {"audioprev", "MediaPrevTrack"}, {"audiostop", "MediaStop"}, {"kp_up", "Up"}, {"kp_down", "Down"},
      {"kp_left", "Left"}, {"kp_right", "Right"}};
  const auto low = AsciiText::lower(toolkitName);
  if (auto it = toolkit.find(low); it != toolkit.end()) return it->second;
  if (low.rfind("media", 0) == 0) return {};  // only through the toolkit's own names
  return canonicalKey(low);
}

// The fixed order gives equal presses equal text: "shift+command+y", once parsed, comes out as
// "Ctrl+Shift+Y".
std::string ExtensionShortcut::text(const ShortcutKey& press) {
  std::string out;
  if (press.ctrl) out += "Ctrl+";
  if (press.alt) out += "Alt+";
  if (press.shift) out += "Shift+";
  return out + press.key;
}

}  // namespace tolva
