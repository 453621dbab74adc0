/*
 * Builds the package and update query addresses from one base address, and finds extension ids in
 * free text. A configured base is used only if usableAddress accepts it; otherwise the default
 * stands.
 */
#include "extensions/StoreService.h"

#include <glib.h>

#include <cctype>

#include "core/Defaults.h"

namespace tolva {

namespace {

std::string queryValue(std::string_view value) {
  // With no reserved characters allowed, "id=a&uc" becomes "id%3Da%26uc", so the inner parameters
  // travel as the single value of x.
  char* escaped = g_uri_escape_string(std::string(value).c_str(), nullptr, FALSE);
  std::string out = escaped ? escaped : "";
  g_free(escaped);
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool StoreService::usableAddress(std::string_view address, bool testRun) {
  // A "?" or "#" would break the addresses built later, which append their own "?response=" to
  // this text.
  if (address.find_first_of("?# \t\r\n") != std::string_view::npos) return false;
  if (startsWith(address, "https://") && address.size() > 8) return true;
  return testRun && (startsWith(address, "http://127.0.0.1:") || startsWith(address, "http://localhost:"));
}

StoreService StoreService::fromSettings(const Defaults& store, bool testRun) {
  if (auto address = store.string(addressSetting); address && usableAddress(*address, testRun))
    return StoreService(*address);
  return StoreService();
}

std::string StoreService::packageURL(std::string_view id) const {
  return address_ + "?response=redirect&prodversion=" + productVersion + "&acceptformat=crx3&x=" +
         queryValue("id=" + std::string(id) + "&installsource=ondemand&uc");
}

std::string StoreService::updateQueryURL(std::string_view id, std::string_view version) const {
  return address_ + "?response=updatecheck&prodversion=" + productVersion + "&acceptformat=crx3&x=" +
         queryValue("id=" + std::string(id) + "&v=" + std::string(version) + "&uc");
}

std::string StoreService::idIn(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto isIdLetter = [](char c) { return c >= 'a' && c <= 'p'; };
  auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
  // Adding 32 to start, rather than subtracting it from the size, avoids unsigned wraparound on
  // short text.
  for (std::size_t start = 0; start + 32 <= lower.size(); ++start) {
    // A run counts only from its first letter. With 33 letters a–p, start 0 fails on the letter
    // after it and start 1 on the letter before it, so no id is found.
    if (start > 0 && isLetter(lower[start - 1])) continue;
    std::size_t end = start;
    while (end < lower.size() && end - start < 32 && isIdLetter(lower[end])) ++end;
    if (end - start < 32) continue;
    if (end < lower.size() && isLetter(lower[end])) continue;
    return lower.substr(start, 32);
  }
  return {};
}

}  // namespace tolva
