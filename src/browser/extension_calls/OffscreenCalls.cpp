/*
 * Keeps hidden pages in a map by extension id and holds back the reply to a create call until its
 * page has loaded. A create call is checked, makes its page, stores it and then looks at it again
 * and again through timers, each look starting the next with one fewer left. Closing, or the
 * extension unloading, only erases the map's entry. A look still waiting has its own share of the
 * page and replies in its own time.
 */
#include "browser/extension_calls/OffscreenCalls.h"

#include "browser/extension_calls/SidePanelCalls.h"
#include "core/Clock.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/Page.h"

using nlohmann::json;

namespace tolva {

namespace {

// Chrome asks every caller why it wants the page: a list of reasons and a sentence.
std::optional<std::string> purposeProblem(const json& parameters) {
  const auto reasons = parameters.find("reasons");
  bool someReason = reasons != parameters.end() && reasons->is_array() && !reasons->empty();
  // One bad entry spoils the whole list: a good reason followed by an empty text or a number is
  // answered as if no reason was given.
  if (someReason)
    for (const auto& reason : *reasons)
      if (!reason.is_string() || reason.get<std::string>().empty()) someReason = false;
  if (!someReason) return std::string(OffscreenCalls::noReason);
  const auto justification = parameters.find("justification");
  if (justification == parameters.end() || !justification->is_string() || justification->get<std::string>().empty())
    return std::string(OffscreenCalls::noJustification);
  return std::nullopt;
}

}  // namespace

OffscreenCalls::OffscreenCalls(Clock& clock, MakePage make) : clock_(clock), make_(std::move(make)) {}

OffscreenCalls::~OffscreenCalls() {
  // Each pending wait captures `this` and a share of its page, so the waits go before the map of
  // pages.
  waits_.clear();
  pages_.clear();
}

const Page* OffscreenCalls::page(const std::string& extensionId) const {
  const auto found = pages_.find(extensionId);
  return found == pages_.end() ? nullptr : found->second.get();
}

void OffscreenCalls::extensionUnloading(ExtensionContext& context) { pages_.erase(context.id()); }

void OffscreenCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api == "offscreen.createDocument") return create(call, std::move(reply));
  if (call.api == "offscreen.closeDocument") {
    // Closing when there is no page erases nothing and still replies without an error.
    pages_.erase(call.extensionId);
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "offscreen.hasDocument") return reply(pages_.count(call.extensionId) > 0, std::nullopt);
  reply(nullptr, call.api + " isn't available in Tolva");
}

void OffscreenCalls::create(const BrowserCall& call, ExtensionReply reply) {
  if (pages_.count(call.extensionId)) return reply(nullptr, std::string(onlyOne));
  const json& parameters = call.first();
  const auto url = parameters.is_object() ? parameters.find("url") : parameters.end();
  // The object test comes first, so `url` is compared and read only when it came from a real
  // lookup.
  if (!parameters.is_object() || url == parameters.end() || !url->is_string()) return reply(nullptr, std::string(noPage));
  if (auto problem = purposeProblem(parameters)) return reply(nullptr, *problem);
  auto page = make_ ? make_(SidePanelCalls::pageUrl(call.context, url->get<std::string>())) : nullptr;
  if (!page) return reply(nullptr, std::string(noPage));
  // Stored before the wait: a second createDocument meanwhile is refused.
  pages_[call.extensionId] = page;
  look(std::move(page), passes, std::move(reply));
}

// Starting from 250 looks with 0.02 s between them, `left` reaches 0 after about 5 s, and running
// out gives the same reply as a loaded page. A page that is not loading but has no address yet
// counts as unfinished.
void OffscreenCalls::look(std::shared_ptr<Page> page, int left, ExtensionReply reply) {
  // The waiting call keeps its own hold on the page: a closeDocument meanwhile ends it only afterwards.
  if (left <= 0 || (!page->loading() && !page->url().empty())) return reply(nullptr, std::nullopt);
  // The key is a running number, not the extension id: after a close and a second create, two
  // waits of one extension can run at once.
  const unsigned key = nextWait_++;
  waits_[key] = clock_.after(passPause, [this, key, page = std::move(page), left, reply = std::move(reply)]() mutable {
    auto keep = std::move(page);
    auto answer = std::move(reply);
    waits_.erase(key);
    look(std::move(keep), left - 1, std::move(answer));
  });
}

}  // namespace tolva
