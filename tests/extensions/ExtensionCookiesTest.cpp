// Which cookies an extension sees, how getAll's filter reads, and how changes are told apart.
#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "core/ManualClock.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionCookies.h"

namespace tolva {
namespace extension_cookies_test {

using nlohmann::json;

json J(const char* text) { return json::parse(text); }

TEST(ExtensionCookies, AnExtensionSeesOnlyCookiesOfHostsItMayAccess) {
  test::TempDir folder;
  std::ofstream(folder / "manifest.json") << R"({"manifest_version": 3, "name": "C", "version": "1",
    "permissions": ["cookies"], "host_permissions": ["https://*.allowed.test/*", "http://plain.test/*"]})";
  auto extension = Extension::read(folder.path(), "en", "local-0c0c0c0c");
  ASSERT_TRUE(extension->usable());
  ManualClock clock{1.8e9};
  // This context is built directly rather than loaded through a set, so the test itself grants
  // what the manifest asks for; the hosts below depend on it.
  ExtensionContext context(extension, clock);
  context.grantRequested();
  // The pattern *.allowed.test also covers the bare domain, so a cookie for .allowed.test is seen,
  // and a cookie that isn't secure is seen through an https pattern too. A host that merely begins
  // with the allowed name, allowed.test.other.test, is not.
  struct Case {
    const char* cookie;
    bool visible;
  };
  const Case cases[] = {
      {R"({"domain": ".allowed.test", "path": "/", "secure": false})", true},
      {R"({"domain": "www.allowed.test", "hostOnly": true, "path": "/a", "secure": true})", true},
      {R"({"domain": ".other.test", "path": "/", "secure": false})", false},
      {R"({"domain": "allowed.test.other.test", "path": "/", "secure": false})", false},
      // Only http is granted there, and a secure cookie never goes over it.
      {R"({"domain": "plain.test", "path": "/", "secure": true})", false},
      {R"({"domain": "plain.test", "path": "/", "secure": false})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionCookies::visibleTo(context, J(c.cookie)), c.visible) << c.cookie;
}

TEST(ExtensionCookies, GetAllFiltersLikeChrome) {
  const json cookie = J(R"({"name": "n", "domain": ".a.test", "hostOnly": false, "path": "/shop", "secure": true, "session": true})");
  struct Case {
    const char* details;
    bool matches;
  };
  const Case cases[] = {
      {R"({})", true},
      {R"({"url": "https://www.a.test/shop/cart"})", true},
      {R"({"url": "http://www.a.test/shop/cart"})", false},   // secure
      {R"({"url": "https://a.test/shopping"})", false},       // not under the path
      {R"({"domain": "a.test"})", true},
      {R"({"domain": "www.a.test"})", false},
      {R"({"name": "n", "path": "/shop", "secure": true, "session": true})", true},
      {R"({"session": false})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionCookies::matches(cookie, J(c.details)), c.matches) << c.details;
}

TEST(ExtensionCookies, ChangesAreFoundByComparingTwoLooks) {
  const json a = J(R"({"name": "a", "value": "1", "domain": "x.test", "path": "/"})");
  json a2 = a;
  a2["value"] = "2";
  const json b = J(R"({"name": "b", "value": "1", "domain": "x.test", "path": "/"})");
  // The first map is the earlier look, the second the later one. The changed value of "a" becomes
  // a removal with cause "overwrite" and an addition; "b", absent later, is a plain removal. That
  // makes three changes, removals first.
  const auto changes = ExtensionCookies::differences({{"a", a}, {"b", b}}, {{"a", a2}});
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], json({{"removed", true}, {"cookie", a}, {"cause", "overwrite"}}));
  EXPECT_EQ(changes[1], json({{"removed", true}, {"cookie", b}, {"cause", "explicit"}}));
  EXPECT_EQ(changes[2], json({{"removed", false}, {"cookie", a2}, {"cause", "explicit"}}));
}

}  // namespace extension_cookies_test
}  // namespace tolva
