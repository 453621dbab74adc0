/*
 * Runs a table of page addresses through StoreOfferModel::offerFor and compares the id it returns,
 * or none, with the expected one. A real StoreRelay judges whether an address is a store item,
 * while the installed ids and the id placed on the page come from each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "browser/extension_models/StoreOfferModel.h"
#include "extensions/StoreRelay.h"

using tolva::StoreOfferModel;

// When the bar over a page offers an extension, and which one.
TEST(StoreOffer, OffersTheItemOfAStorePageThatNothingElseServes) {
  const tolva::StoreRelay relay;
  // Captures the relay by reference, so the relay must outlive every call made through this test.
  const StoreOfferModel::ItemTest isItem = [&](std::string_view url) { return relay.isStoreItem(url); };
  // The sixteen letters a to p twice, 32 in all; the row that puts one more "a" in front makes 33
  // and must offer nothing, not the last 32.
  const std::string id = "abcdefghijklmnopabcdefghijklmnop";
  const std::string other = "ponmlkjihgfedcbaponmlkjihgfedcba";
  struct Case {
    const char* what;
    std::optional<std::string> address;
    // Only an id equal to the page's own holds the offer back; a row with the other id here still
    // offers.
    std::optional<std::string> placed;
    std::vector<std::string> installed;
    // Lower case even when the address has the id in capitals; nullopt means no offer.
    std::optional<std::string> offered;
  };
  const std::vector<Case> cases = {
      {"an item page", "https://chromewebstore.google.com/detail/friend/" + id, std::nullopt, {}, id},
      {"the id in capitals", "https://chromewebstore.google.com/detail/friend/ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", std::nullopt, {}, id},
      {"the older host under /webstore", "https://chrome.google.com/webstore/detail/" + id, std::nullopt, {}, id},
      {"the older host elsewhere", "https://chrome.google.com/extensions/" + id, std::nullopt, {}, std::nullopt},
      {"a subdomain", "https://www.chromewebstore.google.com/detail/" + id, std::nullopt, {}, std::nullopt},
      {"another site", "https://example.com/detail/" + id, std::nullopt, {}, std::nullopt},
      {"a blank tab", std::nullopt, std::nullopt, {}, std::nullopt},
      {"no id on the page", "https://chromewebstore.google.com/category/extensions", std::nullopt, {}, std::nullopt},
      {"33 id letters", "https://chromewebstore.google.com/detail/a" + id, std::nullopt, {}, std::nullopt},
      {"the page's button serves it", "https://chromewebstore.google.com/detail/" + id, id, {}, std::nullopt},
      {"the page's button served another", "https://chromewebstore.google.com/detail/" + id, other, {}, id},
      {"installed already", "https://chromewebstore.google.com/detail/" + id, std::nullopt, {other, id}, std::nullopt},
      {"another installed", "https://chromewebstore.google.com/detail/" + id, std::nullopt, {other}, id},
  };
  for (const auto& c : cases) {
    auto isInstalled = [&](const std::string& have) {
      return std::find(c.installed.begin(), c.installed.end(), have) != c.installed.end();
    };
    EXPECT_EQ(StoreOfferModel::offerFor(c.address, c.placed, isInstalled, isItem), c.offered) << c.what;
  }
}
