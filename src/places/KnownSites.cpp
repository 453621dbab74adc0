/*
 * Supplies a fixed table of hosts and their display titles, built once and shared by every caller.
 */
#include "places/KnownSites.h"

namespace tolva {

// The table is created on the first call and lives until the program ends, so callers may hold on
// to the reference and to the entries in it.
const std::vector<KnownSite>& knownSites() {
  // Each entry is host, then title; both are string views, so a swapped pair would still compile.
  // The views point into string literals, which last as long as the program. An entry built from a
  // temporary string would be left dangling. The order of the rows is the order callers see, so
  // inserting a site in the middle shifts those after it.
  static const std::vector<KnownSite> table{
      {"google.com", "Google"},
      {"mail.google.com", "Gmail"},
      {"drive.google.com", "Google Drive"},
      {"calendar.google.com", "Google Calendar"},
      {"maps.google.com", "Google Maps"},
      {"youtube.com", "YouTube"},
      {"github.com", "GitHub"},
      {"figma.com", "Figma"},
      {"vercel.com", "Vercel"},
      {"notion.so", "Notion"},
      {"linear.app", "Linear"},
      {"slack.com", "Slack"},
      {"discord.com", "Discord"},
      {"x.com", "X"},
      {"linkedin.com", "LinkedIn"},
      {"instagram.com", "Instagram"},
      {"reddit.com", "Reddit"},
      {"news.ycombinator.com", "Hacker News"},
      {"stackoverflow.com", "Stack Overflow"},
      {"claude.ai", "Claude"},
      {"chatgpt.com", "ChatGPT"},
      {"dribbble.com", "Dribbble"},
      {"behance.net", "Behance"},
      {"awwwards.com", "Awwwards"},
      {"mobbin.com", "Mobbin"},
      {"siteinspire.com", "SiteInspire"},
      {"are.na", "Are.na"},
      {"pinterest.com", "Pinterest"},
      {"framer.com", "Framer"},
      {"webflow.com", "Webflow"},
      {"developer.apple.com", "Apple Developer"},
      {"swift.org", "Swift"},
      {"npmjs.com", "npm"},
      {"supabase.com", "Supabase"},
      {"stripe.com", "Stripe"},
      {"shopify.com", "Shopify"},
      {"cloudflare.com", "Cloudflare"},
      {"netlify.com", "Netlify"},
      {"apple.com", "Apple"},
      {"spotify.com", "Spotify"},
      {"netflix.com", "Netflix"},
      {"wikipedia.org", "Wikipedia"},
      {"deepl.com", "DeepL"},
      {"loom.com", "Loom"},
      {"amazon.fr", "Amazon"},
      {"leboncoin.fr", "leboncoin"},
      {"lemonde.fr", "Le Monde"},
  };
  return table;
}

}  // namespace tolva
