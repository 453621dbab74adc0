/*
 * Checks the search engines from their stored raw values to the finished search URL.
 * engineTemplate picks a template, falling back to Google when the custom one is unusable, and
 * searchURL trims and encodes the typed words and puts them in place of %s. The two tables are
 * crossed, so each built-in engine is tried with each query.
 */
#include <gtest/gtest.h>

#include "core/Engine.h"

using namespace tolva;

namespace {

struct Named {
  Engine engine;
  const char* raw;
  const char* name;
  const char* prefix;  // the search URL up to the encoded query
};

// In the order allEngines() must return, since the rows are compared by index. Custom has no row
// because its name and template depend on the person's text.
const Named named[] = {
    {Engine::google, "google", "Google", "https://www.google.com/search?q="},
    {Engine::duckduckgo, "duckduckgo", "DuckDuckGo", "https://duckduckgo.com/?q="},
    {Engine::bing, "bing", "Bing", "https://www.bing.com/search?q="},
    {Engine::ecosia, "ecosia", "Ecosia", "https://www.ecosia.org/search?q="},
    {Engine::startpage, "startpage", "Startpage", "https://www.startpage.com/sp/search?query="},
    {Engine::kagi, "kagi", "Kagi", "https://kagi.com/search?q="},
    {Engine::brave, "brave", "Brave Search", "https://search.brave.com/search?q="},
    {Engine::qwant, "qwant", "Qwant", "https://www.qwant.com/?q="},
};

struct Query {
  const char* typed;
  const char* encoded;
};

// Characters that mean something in a URL must arrive as data.
const Query queries[] = {
    {"cats", "cats"},
    {"  cats and dogs \n", "cats%20and%20dogs"},
    {"a&b=c", "a%26b%3Dc"},
    {"c++ 1+1", "c%2B%2B%201%2B1"},
    {"#tag?x/y", "%23tag%3Fx%2Fy"},
    {"100% sure", "100%25%20sure"},
    {"%s twice", "%25s%20twice"},
    {"SEARCHWORDSGOHERE", "SEARCHWORDSGOHERE"},
    {"keep-._~", "keep-._~"},
    {"кот", "%D0%BA%D0%BE%D1%82"},
    {"naïve café", "na%C3%AFve%20caf%C3%A9"},
    {"🙂 ok", "%F0%9F%99%82%20ok"},
    {"quote\"<tag>'", "quote%22%3Ctag%3E%27"},
};

}  // namespace

TEST(Engine, RawValuesNamesAndOrder) {
  // The eight rows of the table plus custom. An assert, because the loop below indexes up to the
  // table's size.
  ASSERT_EQ(allEngines().size(), 9u);
  for (size_t i = 0; i < std::size(named); ++i) {
    const auto& n = named[i];
    EXPECT_EQ(allEngines()[i], n.engine);
    EXPECT_STREQ(rawValue(n.engine), n.raw);
    EXPECT_EQ(engineFromRaw(n.raw), n.engine);
    // A usable custom template is passed on purpose: a built-in engine must keep its own name
    // regardless.
    EXPECT_EQ(engineName(n.engine, "https://example.org/?q=%s"), n.name) << n.raw;
  }
  EXPECT_EQ(allEngines().back(), Engine::custom);
  EXPECT_EQ(engineFromRaw("custom"), Engine::custom);
  for (const char* other : {"Google", "GOOGLE", "gogle", "yahoo", "", " google"})
    EXPECT_FALSE(engineFromRaw(other)) << other;
}

// The expected URL is the prefix followed directly by the encoded query. Spaces become %20 and a
// typed plus %2B, so the two can't be confused. A typed "%s" arrives as "%25s" and must not be
// taken for another placeholder.
TEST(Engine, SearchURLsEncodeTheQueryAsData) {
  for (const auto& n : named) {
    std::string templ = engineTemplate(n.engine, "");
    for (const auto& q : queries) {
      auto url = searchURL(q.typed, templ);
      ASSERT_TRUE(url) << n.raw << " / " << q.typed;
      EXPECT_EQ(*url, std::string(n.prefix) + q.encoded) << n.raw;
    }
  }
}

// With an empty custom text the custom engine gets Google's template, so in each round it is the
// blank query that is refused, not the template.
TEST(Engine, BlankQueriesGiveNoURL) {
  for (Engine engine : allEngines())
    for (const char* blank : {"", " ", "\t\n  "}) EXPECT_FALSE(searchURL(blank, engineTemplate(engine, "")));
}

TEST(Engine, EveryPlaceholderIsFilled) {
  auto url = searchURL("a b", "https://find.example/s/%s?q=%s#%s");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "https://find.example/s/a%20b?q=a%20b#a%20b");
}

TEST(Engine, TemplatesThatAreNoURLGiveNone) {
  EXPECT_FALSE(searchURL("cats", "not a url %s"));
  EXPECT_FALSE(searchURL("cats", ""));
}

// The literal is split because "\xffb" would be read as one hex escape that swallows the b.
TEST(Engine, InvalidUTF8QueryGivesNone) { EXPECT_FALSE(searchURL(std::string("a\xff" "b"), "https://x.example/?q=%s")); }

// The host comes back lowercased with its www kept, and blanks around the template are ignored. A
// placeholder is needed, but not inside the host, where the typed words would choose the server.
TEST(Engine, CustomTemplatesAreChecked) {
  struct Case {
    const char* templ;
    const char* host;  // nullptr: refused
  } cases[] = {
      {"https://search.example.org/?q=%s", "search.example.org"},
      {"  http://WWW.Example.COM/find?q=%s&lang=en \n", "www.example.com"},
      {"https://example.org/path/%s", "example.org"},
      {"https://example.org/?q=cats", nullptr},           // no placeholder
      {"file:///tmp/%s", nullptr},                        // not the web
      {"ftp://example.org/%s", nullptr},
      {"javascript:alert(%s)", nullptr},
      {"https:///?q=%s", nullptr},                        // no host
      {"https://%s.example.org/", nullptr},               // placeholder in the host
      {"https://ex%s.org/?q=%s", nullptr},
      {"https://exa mple.org/?q=%s", nullptr},            // no URL at all
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto host = customEngineHost(c.templ);
    if (c.host) {
      ASSERT_TRUE(host) << c.templ;
      EXPECT_EQ(*host, c.host) << c.templ;
    } else {
      EXPECT_FALSE(host) << c.templ << " gave " << host.value_or("");
    }
  }
}

TEST(Engine, CustomEngineNameAndTemplate) {
  std::string good = "  https://WWW.Find.Example/?q=%s  ";
  EXPECT_EQ(engineName(Engine::custom, good), "find.example");
  EXPECT_EQ(engineTemplate(Engine::custom, good), "https://WWW.Find.Example/?q=%s");
  auto url = searchURL("x&y", engineTemplate(Engine::custom, good));
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "https://WWW.Find.Example/?q=x%26y");

  // An unusable template searches with Google under Google's name.
  for (const char* bad : {"", "https://%s.example/", "ftp://example.org/%s", "https://example.org/"}) {
    EXPECT_EQ(engineName(Engine::custom, bad), "Google") << bad;
    EXPECT_EQ(engineTemplate(Engine::custom, bad), engineTemplate(Engine::google, "")) << bad;
  }
  // The custom text matters to the custom engine only.
  EXPECT_EQ(engineTemplate(Engine::bing, good), "https://www.bing.com/search?q=%s");
}
