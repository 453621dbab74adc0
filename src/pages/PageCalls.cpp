/*
 * Sends short script calls to a tab's page and brings their answers back as a plain bool. Most go
 * through run, which finds the engine page and hands it the script together with its arguments as
 * JSON. toggleReader stands apart: it evaluates a whole script and keeps the tab's reader flag in
 * step with the outcome.
 */
#include "pages/PageCalls.h"

#include <nlohmann/json.hpp>

#include "pages/PageScripts.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

PageView* pageOf(Tab& tab) { return dynamic_cast<PageView*>(tab.page()); }

void run(Tab& tab, const std::string& body, const nlohmann::json& args, std::function<void(bool)> done = {}) {
  PageView* page = pageOf(tab);
  if (!page) {
    // Without an engine page the answer comes before run returns, so a caller must be ready for
    // that.
    if (done) done(false);
    return;
  }
  page->call(body, args, PageView::World::program, [done](std::optional<nlohmann::json> value, auto) {
    if (done) done(value && value->is_boolean() && value->get<bool>());
  });
}

}  // namespace

void PageCalls::veilOn(Tab& tab) { run(tab, "return window.__tolvaVeil && window.__tolvaVeil.on();", {}); }
void PageCalls::veilOff(Tab& tab) { run(tab, "return window.__tolvaVeil && window.__tolvaVeil.off();", {}); }

void PageCalls::peek(Tab& tab, const std::string& selector, const std::string& css) {
  run(tab, "return window.__tolvaVeil && window.__tolvaVeil.peek(css, selector);", {{"css", css}, {"selector", selector}});
}

void PageCalls::unpeek(Tab& tab, const std::string& css) {
  run(tab, "return window.__tolvaVeil && window.__tolvaVeil.unpeek(css);", {{"css", css}});
}

void PageCalls::fill(Tab& tab, const std::string& user, const std::string& password, std::function<void(bool)> done) {
  run(tab, "return window.__tolvaForms && window.__tolvaForms.fill(user, password);",
      {{"user", user}, {"password", password}}, std::move(done));
}

void PageCalls::pushStoreState(Tab& tab, const std::vector<std::string>& installed,
                               const std::optional<std::string>& busy) {
  // run asks for tab.page(), which may build a page, so this check has to come first.
  if (!tab.built()) return;
  // With nothing busy the script gets null under "busy" rather than a missing field.
  nlohmann::json state = {{"installed", installed}, {"busy", busy ? nlohmann::json(*busy) : nlohmann::json()}};
  run(tab, "return window.__tolvaStore && window.__tolvaStore.state(state);", {{"state", state}});
}

void PageCalls::hasPassword(Tab& tab, std::function<void(bool)> done) {
  // The double negation makes a Boolean of the script's answer, as run counts any other type as
  // no.
  run(tab, "return !!(window.__tolvaForms && window.__tolvaForms.hasPassword());", {}, std::move(done));
}

void PageCalls::toggleReader(Tab& tab, std::function<void(bool found)> answered) {
  if (tab.isBlank()) {
    if (answered) answered(false);
    return;
  }
  if (tab.reader()) {
    // Switching off reloads the page to bring its own document back; answered isn't called on this
    // path.
    tab.reader.set(false);
    if (auto* page = tab.page()) page->reload();
    return;
  }
  PageView* page = pageOf(tab);
  if (!page) {
    if (answered) answered(false);
    return;
  }
  // The page owns this answer's lifetime: a page torn down never answers, and the tab outlives its page.
  Tab* owner = &tab;
  page->evaluate(PageScripts::resource("reader.js"), PageView::World::page,
                 [owner, answered](std::optional<nlohmann::json> value, auto) {
                   bool read = value && value->is_string() && value->get<std::string>() == "read";
                   // The flag is set only once the script reports "read", so a page with nothing
                   // to read stays out of reading mode.
                   if (read) owner->reader.set(true);
                   if (answered) answered(read);
                 });
}

}  // namespace tolva
