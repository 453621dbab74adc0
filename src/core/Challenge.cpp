/*
 * Decides how certificate and sign-in questions are answered and words the sign-in prompt. No
 * state is kept between calls: the caller counts the failed sign-ins and passes the number to
 * signIn and signInDetail.
 */
#include "core/Challenge.h"

#include <algorithm>
#include <cctype>

#include "core/InterfaceLanguage.h"

namespace tolva {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool decimalOctet(const std::string& part) {
  // At most three digits also keeps std::stoi from overflowing. "256" is refused later, while
  // "001" passes.
  if (part.empty() || part.size() > 3) return false;
  if (!std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  return std::stoi(part) <= 255;
}

}  // namespace

bool Challenge::isLoopbackHost(const std::string& raw) {
  std::string host = lower(raw);
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  std::string parts[4];
  int count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    // Checked before the write, so a fifth part, as in "127.0.0.1.5", never lands past the end of
    // the array.
    if (count == 4) return false;
    parts[count++] = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (count != 4) return false;
  for (const auto& part : parts)
    if (!decimalOctet(part)) return false;
  return parts[0] == "127";
}

Challenge::Answer Challenge::trust(const std::string& host, const std::optional<std::string>& pageHost) {
  std::string h = lower(host);
  if (isLoopbackHost(h)) return Answer::trust;
  // Without a known page host there is nothing to match against, so the person is not asked.
  if (!pageHost || pageHost->empty() || lower(*pageHost) != h) return Answer::ordinary;
  return Answer::ask;
}

// Zero or one earlier failure asks; the second failure cancels.
Challenge::Answer Challenge::signIn(int failures) { return failures >= 2 ? Answer::cancel : Answer::ask; }

std::string Challenge::signInTitle(const std::string& host) { return tr("%@ asks you to sign in", {host}); }

std::string Challenge::signInDetail(const std::string& realm, int failures) {
  std::string text = realm.empty() ? tr("The site wants a name and a password.") : "\u201c" + realm + "\u201d";
  if (failures >= 1) text += "\n" + tr("That wasn't accepted \u2014 try again.");
  return text;
}

}  // namespace tolva
