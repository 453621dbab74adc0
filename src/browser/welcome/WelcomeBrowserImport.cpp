/*
 * Queues the welcome sequence's requests and feeds them one at a time to the shared importer.
 * bring() stores a request, startWaiting() starts the oldest one once no import is running, and
 * the importer's changed signal leads to follow(), which answers the asked parts from the last
 * counts and then starts the next request. An import begun elsewhere therefore only delays the
 * queue.
 */
#include "browser/welcome/WelcomeBrowserImport.h"

#include "browser/welcome/BrowserImport.h"

namespace tolva {

WelcomeBrowserImport::WelcomeBrowserImport(BrowserImport& import) : import_(import) {
  changed_ = import_.changed.connect([this] { follow(); });
}

WelcomeBrowserImport::~WelcomeBrowserImport() { changed_.disconnect(); }

std::vector<WelcomeImport::Source> WelcomeBrowserImport::sources() {
  std::vector<Source> out;
  for (const auto& source : import_.sources()) out.push_back({source.name, source.name});
  return out;
}

void WelcomeBrowserImport::bring(const Source& source, const std::vector<Part>& parts,
                                 std::function<void(Part, Brought)> done) {
  waiting_.push_back({source.key, parts, std::move(done)});
  startWaiting();
}

void WelcomeBrowserImport::startWaiting() {
  if (waiting_.empty() || running_ || import_.importing()) return;
  Asked asked = std::move(waiting_.front());
  waiting_.erase(waiting_.begin());
  BrowserImport::Parts parts{false, false, false};
  for (Part part : asked.parts) {
    if (part == Part::bookmarks) parts.bookmarks = true;
    if (part == Part::history) parts.history = true;
    if (part == Part::passwords) parts.passwords = true;
  }
  // Stored before start(), because start() signals changed: an import that ended inside that call
  // would still find its request in follow().
  running_ = std::move(asked);
  if (import_.start(running_->key, parts)) return;
  // That browser is gone since it was listed: nothing was read.
  Asked refused = std::move(*running_);
  // Emptied before answering, so a bring() made from inside done is not held back by running_.
  running_.reset();
  for (Part part : refused.parts) refused.done(part, Brought{0, Brought::ImportError::unreadable});
  startWaiting();
}

void WelcomeBrowserImport::follow() {
  if (import_.importing()) return;
  if (running_) {
    Asked finished = std::move(*running_);
    running_.reset();
    const auto& counts = import_.last();
    for (Part part : finished.parts) {
      Brought brought;
      if (!counts) {
        brought.trouble = Brought::ImportError::unreadable;
      } else if (part == Part::bookmarks) {
        brought.count = static_cast<long>(counts->bookmarks);
        brought.unread = counts->bookmarksUnread;
      } else if (part == Part::history) {
        brought.count = static_cast<long>(counts->pages);
        brought.unread = counts->historyUnread;
      } else {
        brought.count = counts->passwords;
        brought.unread = counts->passwordsUnread;
        brought.undecryptable = counts->undecryptable;
        // Unreadable outranks a missing key. With 5 logins saved and 2 keyless rows, the part
        // reports count 5 together with noPassphrase.
        if (counts->unreadable)
          brought.trouble = Brought::ImportError::unreadable;
        else if (counts->keyless > 0)
          brought.trouble = Brought::ImportError::noPassphrase;
      }
      finished.done(part, brought);
    }
  }
  startWaiting();
}

}  // namespace tolva
