/*
 * Picks the extension whose page may replace new tabs and lets it through only with a stored yes.
 * current() finds the candidate in the manager's list, url() checks its answer, and ask() puts the
 * question for a blank tab and stores the reply. Replies arrive later through a callback, which
 * checks the extension and the tab again before acting.
 */
#include "browser/extension_models/NewTabOverride.h"

#include "browser/Browser.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionQuestions.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/Tab.h"

namespace tolva {

NewTabOverride::NewTabOverride(ExtensionManager& manager, Defaults& defaults)
    : manager_(manager), defaults_(defaults) {}

std::optional<std::string> NewTabOverride::pageOf(const std::string& id) const {
  auto context = manager_.context(id);
  if (!context || context->extension().newTabPage().empty()) return std::nullopt;
  return context->url(context->extension().newTabPage());
}

std::optional<NewTabOverride::Override> NewTabOverride::current() const {
  const auto& installed = manager_.installed();
  // Walks from the end of the list: with A, B and C enabled and pages only in A and B, B is
  // chosen; with B switched off, A is.
  for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
    if (!it->enabled) continue;
    if (auto page = pageOf(it->id)) return Override{it->id, *page};
  }
  return std::nullopt;
}

bool NewTabOverride::allowed(const std::string& id) const {
  // No stored answer reads as no here; answered() is what tells a refusal from a question never
  // put.
  return defaults_.boolean(answerPrefix + id).value_or(false);
}

bool NewTabOverride::answered(const std::string& id) const { return defaults_.has(answerPrefix + id); }

void NewTabOverride::setAllowed(const std::string& id, bool on) {
  if (!manager_.record(id)) return;
  defaults_.set(answerPrefix + id, on);
  manager_.changed().emit();
}

std::optional<std::string> NewTabOverride::url() const {
  auto found = current();
  // Only the one candidate is considered: when it was refused, an earlier extension with a yes
  // does not step in.
  if (!found || !allowed(found->id)) return std::nullopt;
  return found->url;
}

std::string NewTabOverride::questionTitle(const std::string& name) { return tr("Show “%@” in new tabs?", {name}); }

void NewTabOverride::ask(Tab& blank) {
  auto found = current();
  if (!found || answered(found->id)) return;
  const InstalledExtension* record = manager_.record(found->id);
  if (!record) return;
  // The tab is looked up again by id when the answer comes: it may have closed or moved on by then.
  const std::string tabID = blank.id();
  // Ctrl+T again on the same blank tab while its question is open asks nothing more.
  if (!asking_.emplace(found->id, tabID).second) return;
  ExtensionQuestions::Question question{questionTitle(record->name),
                                        tr("It asked to replace the new tab page. You can change this later in "
                                           "Settings › Extensions."),
                                        tr("Keep It"), tr("Don't Allow")};
  manager_.questions().ask(std::move(question), [this, alive = lifetime_.token(), id = found->id, page = found->url, tabID](bool yes) {
    // This must stay the first step, since everything after it reaches members through this.
    if (alive.expired()) return;
    // The pair is freed before the record check, so it does not stay marked as asking when the
    // extension is gone.
    asking_.erase({id, tabID});
    // Removed while the question waited: nothing is kept for it.
    if (!manager_.record(id)) return;
    // Stored before the signal goes out, so listeners that call url() already see the new answer.
    defaults_.set(answerPrefix + id, yes);
    manager_.changed().emit();
    if (!yes || !browser_) return;
    auto tab = browser_->tabWithID(tabID);
    if (tab && tab->isBlank()) manager_.cross(*tab, page);
  });
}

}  // namespace tolva
