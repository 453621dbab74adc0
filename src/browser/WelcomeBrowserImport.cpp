/*
 * Gathers the welcome flow's requests into as few import runs as possible. bring() queues a
 * request and schedules one idle callback, which calls startWaiting(); that moves the requests for
 * the front key into running_ and starts one import for them. When the import signals a change and
 * is no longer importing, follow() answers that batch and starts the next, so one batch runs at a
 * time.
 */
#include "browser/WelcomeBrowserImport.h"

#include <glibmm/main.h>

#include "browser/BrowserImport.h"

namespace tolva {

WelcomeBrowserImport::WelcomeBrowserImport(BrowserImport& import) : import_(import) {
  changed_ = import_.changed.connect([this] { follow(); });
}

WelcomeBrowserImport::~WelcomeBrowserImport() {
  // An idle callback may still be pending; once its token has expired it returns before touching
  // this object.
  lifetime_.end();
  changed_.disconnect();
}

std::vector<WelcomeImport::Source> WelcomeBrowserImport::sources() {
  std::vector<Source> out;
  for (const auto& source : import_.sources()) out.push_back({source.name, source.name});
  return out;
}

void WelcomeBrowserImport::bring(const Source& source, Part part, std::function<void(Brought)> done) {
  waiting_.push_back({source.key, part, std::move(done)});
  if (scheduled_) return;
  scheduled_ = true;
  // The flow asks for its parts one after another in one go: gather them into one import.
  auto alive = lifetime_.token();
  Glib::signal_idle().connect_once([this, alive] {
    if (alive.expired()) return;
    scheduled_ = false;
    startWaiting();
  });
}

void WelcomeBrowserImport::startWaiting() {
  if (waiting_.empty() || !running_.empty() || import_.importing()) return;
  const std::string key = waiting_.front().key;
  BrowserImport::Parts parts{false, false, false};
  std::vector<Asked> taken, left;
  for (auto& asked : waiting_) {
    if (asked.key != key) {
      left.push_back(std::move(asked));
      continue;
    }
    if (asked.part == Part::bookmarks) parts.bookmarks = true;
    if (asked.part == Part::history) parts.history = true;
    if (asked.part == Part::passwords) parts.passwords = true;
    taken.push_back(std::move(asked));
  }
  waiting_ = std::move(left);
  // Set before start(), so a change signalled during that call already finds its batch here.
  running_ = std::move(taken);
  if (import_.start(key, parts)) return;
  // That browser is gone since it was listed: nothing was read.
  auto refused = std::move(running_);
  // Emptied before the callbacks run, since the recursive call below returns early while running_
  // holds anything.
  running_.clear();
  for (auto& asked : refused) asked.done(Brought{0, Brought::Trouble::unreadable});
  startWaiting();
}

void WelcomeBrowserImport::follow() {
  if (import_.importing()) return;
  if (!running_.empty()) {
    auto finished = std::move(running_);
    running_.clear();
    const auto& counts = import_.last();
    for (auto& asked : finished) {
      Brought brought;
      if (!counts) {
        brought.trouble = Brought::Trouble::unreadable;
      } else if (asked.part == Part::bookmarks) {
        brought.count = static_cast<long>(counts->bookmarks);
      } else if (asked.part == Part::history) {
        brought.count = static_cast<long>(counts->pages);
      } else {
        brought.count = counts->passwords;
        // Passwords that were read still count: the answer can carry both a count and a trouble.
        if (counts->unreadable) brought.trouble = Brought::Trouble::unreadable;
      }
      asked.done(brought);
    }
  }
  startWaiting();
}

}  // namespace tolva
