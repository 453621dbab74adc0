/*
 * Tests picking an element on a page and hiding it by a style rule, from the injected script to
 * the native parser of its messages. Simulated pointer events make the script report a selector,
 * label and note; the test then checks in the page that the selector matches that one element and
 * that a rule built from it hides it. The script must be installed and switched on before the
 * first press, and reports arrive asynchronously, so the tests wait for the list of picks to grow.
 * A separate table feeds message bodies straight to the parser.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PageFixture.h"
#include "TestLoop.h"
#include "pages/PageScripts.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/VeilRelay.h"

using namespace tolva;
using namespace tolva::test;

namespace {

// Each element makes a different way of naming it necessary: an id, a label shared by two buttons,
// generated class names, a test hook, and a position among siblings. The odd paragraph holds a
// backtick, a backslash, both kinds of quote and a closing style tag, characters that break a
// selector or script when they are not escaped.
const char* pickPage = R"(<!doctype html><body style="margin:0">
<div id="promo" data-testid="x" style="height:20px">Promo</div>
<button aria-label="Close" class="close-a">A</button>
<button aria-label="Close" class="close-b">B</button>
<section class="css-1x2y3z sc-abc box123x" style="height:20px">Generated</section>
<aside data-testid="promo-box" style="height:20px">Aside</aside>
<p aria-label="odd `${x}` \ &quot;q&quot; '</style>" style="height:20px;margin:0">Odd</p>
<div style="height:20px"><span>one</span><span>two</span></div>
</body>)";

class VeilScript : public ::testing::Test, public PageFixture {
 protected:
  // Turns the asynchronous call into a blocking one by running the main loop until the callback
  // has fired. The callback writes to locals by reference, so the function has to stay until then.
  // An empty result means the call delivered no value.
  std::optional<nlohmann::json> run(PageView& page, const std::string& body, const nlohmann::json& args,
                                    PageView::World world) {
    std::optional<nlohmann::json> out;
    bool done = false;
    page.call(body, args, world, [&](std::optional<nlohmann::json> value, auto) {
      out = value;
      done = true;
    });
    EXPECT_TRUE(TestLoop::runUntil([&] { return done; }));
    return out;
  }
  // Moves the pointer onto the element the test finds by `locator`, then presses there.
  void press(PageView& page, const std::string& locator) {
    // Both events carry the centre of the element's box. The move goes to the document, so the
    // script has to work from the coordinates or the event itself, and the press goes to the
    // element.
    run(page,
        "const el = document.querySelector(locator); const r = el.getBoundingClientRect();"
        "const at = {clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true};"
        "document.dispatchEvent(new MouseEvent('mousemove', at));"
        "el.dispatchEvent(new PointerEvent('pointerdown', at)); return true;",
        {{"locator", locator}}, PageView::World::page);
  }
};

}  // namespace

TEST_F(VeilScript, PicksBuildSelectorsThatFindExactlyTheElement) {
  server.page("/pick", pickPage);
  PageView& page = makePage();
  std::vector<nlohmann::json> picks;
  page.reported.connect([&](const PageReport& r) {
    // Reports from other handlers or script worlds are left out, so the growing size of picks
    // counts this script's messages alone.
    if (r.handler == "brennoVeil" && r.world == PageSetup::world) picks.push_back(r.body);
  });
  ASSERT_TRUE(loadAndWait(page, server.url("/pick")));
  // The added return gives the call a value once the script has run; the next line needs the
  // object the script puts on window in the same world.
  run(page, PageScripts::resource("veil.js") + "\nreturn true;", {}, PageView::World::program);
  run(page, "return window.__tolvaVeil.on();", {}, PageView::World::program);

  // Expected selectors follow from the page above. For the second span, the promo element is the
  // first div of the body, so the holder is div:nth-of-type(2) and the span itself
  // span:nth-of-type(2).
  struct Row {
    const char* locator;
    const char* selector;  // empty: only checked to find the element
    const char* label;
  } rows[] = {
      {"#promo", "#promo", "Promo"},  // an id wins over hooks
      {".close-a", "button.close-a", "Close"},  // the shared aria-label is not unique: classes
      {"section", "body > section", "Generated"},  // generated class names are never used
      {"aside", "aside[data-testid=\"promo-box\"]", "Sidebar"},
      {"p", "", "odd `${x}` \\ \"q\" '</style>"},
      {"span + span", "body > div:nth-of-type(2) > span:nth-of-type(2)", "two"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.locator);
    // Taken before the press, so that an earlier row's report can't satisfy the wait.
    size_t before = picks.size();
    press(page, row.locator);
    ASSERT_TRUE(TestLoop::runUntil([&] { return picks.size() > before; }));
    const auto& body = picks.back();
    ASSERT_TRUE(body.contains("selector")) << body.dump();
    std::string selector = body["selector"];
    if (*row.selector) EXPECT_EQ(selector, row.selector);
    EXPECT_EQ(body["label"], row.label);
    EXPECT_NE(body["note"].get<std::string>().find(" · top "), std::string::npos) << body["note"];
    // The selector finds this element and no other.
    auto same = run(page,
                    "const all = document.querySelectorAll(selector);"
                    "return all.length === 1 && all[0] === document.querySelector(locator);",
                    {{"selector", selector}, {"locator", row.locator}}, PageView::World::page);
    EXPECT_EQ(same, nlohmann::json(true));
    // Its rule, carried by the sheet script, hides exactly it.
    auto veilRelay = VeilRelay::read(body);
    ASSERT_TRUE(veilRelay);
    // The rule uses the selector as the parser returns it, so a change made to it on the way would
    // show up here. For the odd paragraph it also shows that the text survives being embedded in a
    // script.
    std::string sheet = veilRelay->selector + " { display: none !important; }";
    run(page, PageScripts::hiddenStyle(sheet) + "\nreturn true;", {}, PageView::World::program);
    // Run from the page's world although the style was set from the program's: both see the same
    // document. Comparing the text proves the sheet arrived whole, the computed style that it
    // applies.
    auto hidden = run(page,
                      "return document.getElementById('brenno-veil').textContent === sheet &&"
                      " getComputedStyle(document.querySelector(locator)).display === 'none';",
                      {{"sheet", sheet}, {"locator", row.locator}}, PageView::World::page);
    EXPECT_EQ(hidden, nlohmann::json(true));
    // Empties the sheet so that one row's rule is not in force while the next element is pressed.
    run(page, PageScripts::hiddenStyle("") + "\nreturn true;", {}, PageView::World::program);
  }
  // Off reports once; a second off says nothing.
  size_t before = picks.size();
  run(page, "window.__tolvaVeil.off(); window.__tolvaVeil.off(); return true;", {}, PageView::World::program);
  ASSERT_TRUE(TestLoop::runUntil([&] { return picks.size() > before; }));
  // The condition can't come true, so this simply keeps the loop running for 0.3 seconds, giving a
  // second report time to arrive before the count is checked.
  TestLoop::runUntil([] { return false; }, 0.3);
  EXPECT_EQ(picks.size(), before + 1);
  EXPECT_EQ(picks.back(), (nlohmann::json{{"off", true}}));
}

// The rows fix an order of precedence: trouble wins over off, and off over a selector, whichever
// key comes first in the text. A label that isn't a string falls back to the selector, so 5
// becomes "#a", and a missing note becomes empty. Bodies without a usable key, or that aren't
// objects, give nothing.
TEST(VeilRelayMessages, WhatABodyMeans) {
  using K = VeilRelay::Message::Kind;
  struct Row {
    const char* body;
    std::optional<VeilRelay::Message> message;
  } rows[] = {
      {R"({"selector": "#a", "label": "A", "note": "1×2 · top left"})",
       VeilRelay::Message{K::pick, "#a", "A", "1×2 · top left", ""}},
      {R"({"selector": "#a", "label": 5})", VeilRelay::Message{K::pick, "#a", "#a", "", ""}},
      {R"({"trouble": "bad", "selector": "#a", "off": true})", VeilRelay::Message{K::trouble, "", "", "", "bad"}},
      {R"({"off": true, "selector": "#a"})", VeilRelay::Message{K::end, "", "", "", ""}},
      {R"({"off": false})", std::nullopt},
      {R"({"selector": 3})", std::nullopt},
      {R"(["selector"])", std::nullopt},
      {R"("text")", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(VeilRelay::read(nlohmann::json::parse(row.body)), row.message) << row.body;
}
