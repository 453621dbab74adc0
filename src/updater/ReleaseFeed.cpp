/*
 * Turns the JSON text of a release feed into a Release, or into nothing when a required field is
 * missing or malformed, and tells whether a release suits the system's C library. Both addresses
 * must pass the same check of scheme and host. One strict reader of whole numbers serves builds
 * written as text and the pieces of version numbers, so both follow the same rules on signs, stray
 * characters and overflow.
 */
#include "updater/ReleaseFeed.h"

#include <gnu/libc-version.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/JsonText.h"

namespace tolva {

namespace {

using json = nlohmann::json;

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::string> optionalText(const json& doc, const char* key, bool lower) {
  auto found = doc.find(key);
  if (found == doc.end() || !found->is_string()) return std::nullopt;
  std::string text = trimmed(found->get<std::string>());
  // Blank text counts as missing, so a field that is set holds at least one visible character.
  if (text.empty()) return std::nullopt;
  // The unsigned char matters: tolower is undefined for the negative values a plain char can hold.
  if (lower) std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::optional<std::int64_t> buildValue(const json& value) {
  if (value.is_number_integer()) {
    // is_number_integer also holds for unsigned values, and those past the signed range would
    // wrap: 9223372036854775808 would read as a negative build.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 12.0 passes as build 12, while 12.5 is refused rather than rounded.
    if (!std::isfinite(number) || number != std::floor(number)) return std::nullopt;
    // The bounds are -2^63 and 2^63. The lower one fits in 64 signed bits and the upper one does
    // not, hence < on one side and >= on the other; converting a double outside them is undefined.
    if (number < -9.2233720368547758e18 || number >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_string()) return ReleaseFeed::buildFromText(value.get<std::string>());
  return std::nullopt;
}

}  // namespace

// Reads an optional sign and then digits alone: "+12" gives 12 and "-3" gives -3, while "", "+", "
// 12" and "1.2" give nothing. The sign is taken off first because from_chars accepts no plus.
std::optional<std::int64_t> ReleaseFeed::buildFromText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Read with the sign so that the most negative value fits.
  std::string whole = (negative ? "-" : "") + std::string(text);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
  // Too many digits end here: "9223372036854775808" is out of range and gives nothing, not a
  // clipped value.
  if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  return value;
}

std::string ReleaseFeed::hostOf(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  const char* host = g_uri_get_host(uri);
  // The host belongs to the parsed address, so it is copied before that is released. Text that
  // does not parse and an address without a host both give "".
  std::string out = host ? host : "";
  g_uri_unref(uri);
  return out;
}

std::optional<std::string> ReleaseFeed::validatedAddress(const json* value, const Rules& rules) {
  if (!value || !value->is_string()) return std::nullopt;
  const std::string text = value->get<std::string>();
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  // The scheme as written: "HTTPS" is not accepted.
  const std::string written = text.substr(0, text.find(':'));
  // GLib gives the scheme in lower case, so comparing it with the text as written is what catches
  // capitals.
  if (written != scheme) return std::nullopt;
  if (scheme != "https" && !(rules.allowHttp && scheme == "http")) return std::nullopt;
  if (host != rules.feedHost) return std::nullopt;
  return text;
}

std::optional<Release> ReleaseFeed::parse(std::string_view body, const Rules& rules) {
  const json doc = JsonText::parse(body.begin(), body.end());
  if (!doc.is_object() || doc.empty()) return std::nullopt;
  Release release;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return std::nullopt;
  release.version = version->get<std::string>();
  auto build = doc.find("build");
  if (build == doc.end()) return std::nullopt;
  auto buildNumber = buildValue(*build);
  if (!buildNumber) return std::nullopt;
  release.build = *buildNumber;
  // Points into doc, or is null for a missing key, which validatedAddress turns down like a value
  // that is not text.
  auto at = [&doc](const char* key) -> const json* {
    auto found = doc.find(key);
    return found == doc.end() ? nullptr : &*found;
  };
  auto archive = validatedAddress(at("url"), rules);
  if (!archive) return std::nullopt;
  release.archive = *archive;
  auto manual = validatedAddress(at("dmg"), rules);
  if (!manual) return std::nullopt;
  release.manual = *manual;
  // Lower case because FolderSwap compares it exactly with the archive's hash; without one the
  // release still parses, but its install is refused.
  release.sha256 = optionalText(doc, "sha256", true);
  // The archive's size as signed: a server sending more is cut off there. Anything but a positive whole
  // number of bytes is a feed this program does not read.
  if (auto length = doc.find("length"); length != doc.end()) {
    // A length past the signed range wraps to a negative number and is refused here too. Unlike
    // the build, 100.0 or "100" will not do.
    if (!length->is_number_integer() || length->get<std::int64_t>() <= 0) return std::nullopt;
    release.length = length->get<std::int64_t>();
  }
  release.notes = optionalText(doc, "notes", false);
  if (auto minimum = doc.find("minimumSystemVersion"); minimum != doc.end() && minimum->is_string())
    release.minimumSystemVersion = minimum->get<std::string>();
  return release;
}

bool ReleaseFeed::runsOn(const std::optional<std::string>& minimum, const std::array<std::int64_t, 3>& system) {
  if (!minimum) return true;
  std::array<std::int64_t, 3> needed{0, 0, 0};
  size_t index = 0, start = 0;
  const std::string& text = *minimum;
  while (start <= text.size() && index < 3) {
    size_t dot = text.find('.', start);
    if (dot == std::string::npos) dot = text.size();
    // An empty piece is skipped without using up a position, so "2..38" reads as {2, 38, 0}; a
    // piece that is no number counts as 0.
    if (dot > start) needed[index++] = buildFromText(std::string_view(text).substr(start, dot - start)).value_or(0);
    start = dot + 1;
  }
  // Arrays compare from the first number on, as numbers: {2, 39, 0} satisfies "2.38", and {2, 9,
  // 0} does not.
  return system >= needed;
}

std::array<std::int64_t, 3> ReleaseFeed::systemVersion() {
  std::array<std::int64_t, 3> out{0, 0, 0};
  std::string text = gnu_get_libc_version();
  size_t index = 0, start = 0;
  while (start <= text.size() && index < 3) {
    size_t dot = text.find('.', start);
    if (dot == std::string::npos) dot = text.size();
    // Missing pieces stay 0, so "2.39" becomes {2, 39, 0}, the same shape runsOn gives the
    // minimum.
    out[index++] = buildFromText(std::string_view(text).substr(start, dot - start)).value_or(0);
    start = dot + 1;
  }
  return out;
}

}  // namespace tolva
