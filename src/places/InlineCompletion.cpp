/*
 * Finds the offer that extends the typed text and returns either the missing characters or that
 * offer's index. Both public functions run the same search, so for equal arguments the shown
 * completion and the chosen offer belong together.
 */
#include "places/InlineCompletion.h"

#include <glib.h>

namespace tolva {

namespace {

// compare() clamps to the text's length, so a text shorter than the prefix simply differs.
bool begins(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

struct Completion {
  std::size_t index;
  std::string rest;
};

std::optional<Completion> complete(std::string_view typed, const std::vector<Suggestion>& offers, bool afterDeletion) {
  if (afterDeletion || typed.empty() || offers.empty()) return std::nullopt;
  // Validated first because the GLib calls below expect UTF-8; the minimum then counts characters,
  // so a lone "é" is too short despite its two bytes.
  if (!g_utf8_validate(typed.data(), static_cast<gssize>(typed.size()), nullptr)) return std::nullopt;
  if (g_utf8_strlen(typed.data(), static_cast<gssize>(typed.size())) < 2) return std::nullopt;
  char* down = g_utf8_strdown(typed.data(), static_cast<gssize>(typed.size()));
  std::string lowered = down ? down : "";
  g_free(down);
  for (std::size_t i = 0; i < offers.size(); ++i) {
    const Suggestion& offer = offers[i];
    if (offer.kind != Suggestion::Kind::visited && offer.kind != Suggestion::Kind::known) continue;
    // The spelling with the port first: a completion without it would lead to the default port.
    const std::string spelled = keyWithPort(offer);
    const std::string& key = begins(spelled, lowered) ? spelled : offer.key;
    if (!begins(key, lowered)) continue;
    std::string rest = key.substr(lowered.size());
    // An exact match ends the search: once "github.com" is typed in full, a longer key further
    // down must not extend it.
    if (rest.empty()) return std::nullopt;
    return Completion{i, rest};
  }
  return std::nullopt;
}

}  // namespace

std::string keyWithPort(const Suggestion& offer) {
  GUri* uri = g_uri_parse(offer.url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return offer.key;
  const int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  // The host ends at the first "/" or "?", or is the whole key when neither occurs.
  const std::size_t end = offer.key.find_first_of("/?");
  const std::string host = offer.key.substr(0, end);
  // GLib reports -1 for an address without a port. A host that already holds a colon is left
  // alone, so no second port is added.
  if (port < 0 || host.empty() || host.find(':') != std::string::npos) return offer.key;
  return host + ":" + std::to_string(port) + (end == std::string::npos ? "" : offer.key.substr(end));
}

std::optional<std::string> inlineCompletion(std::string_view typed, const std::vector<Suggestion>& offers,
                                            bool afterDeletion) {
  auto found = complete(typed, offers, afterDeletion);
  if (!found) return std::nullopt;
  return found->rest;
}

std::optional<std::size_t> completingOffer(std::string_view typed, const std::vector<Suggestion>& offers,
                                           bool afterDeletion) {
  auto found = complete(typed, offers, afterDeletion);
  if (!found) return std::nullopt;
  return found->index;
}

}  // namespace tolva
