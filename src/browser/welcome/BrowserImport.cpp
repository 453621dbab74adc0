/*
 * Brings bookmarks, history, site icons and passwords from another Chromium-family browser into
 * this one's stores. An import has two halves: the runner's work only reads into a shared Read,
 * and finish() then merges that into the stores and counts what came. Passwords go in last because
 * their store answers through a callback, and only that answer, or its absence when there are none
 * to bring, ends the import. One import runs at a time, with importing_ set from start() until
 * then. Callbacks hold a lifetime token, so an answer that comes after the importer is gone is
 * dropped.
 */
#include "browser/welcome/BrowserImport.h"



#include "core/OwnThread.h"
#include "core/InterfaceLanguage.h"
#include "passwords/ChromiumLogins.h"
#include "passwords/Passwords.h"
#include "places/Bookmarks.h"
#include "places/ChromiumPlaces.h"
#include "places/Favicons.h"
#include "places/History.h"

namespace tolva {

// Holds what one import reads, along with the parts asked for and the optional wording of its
// announcement. Both runner callbacks share ownership, so it lives as long as either needs it. The
// fields of a part left out stay empty or zero.
struct BrowserImport::Read {
  ChromiumSource source;
  std::vector<Bookmark> bookmarks;
  std::vector<ChromiumPlaces::Place> places;
  std::vector<std::pair<std::string, Favicons::Icon>> icons;
  ChromiumLogins::Found logins;
  int bookmarksUnread = 0;
  int historyUnread = 0;
  Parts parts;
  Telling tell;
};

// An empty runner or finder is replaced by the default, so start() and sources() can call them
// without a check.
BrowserImport::BrowserImport(Stores stores, Runner run, Finder find)
    : stores_(stores), run_(std::move(run)), find_(std::move(find)) {
  // A thread of its own: the keyring may keep it waiting.
  if (!run_) run_ = &OwnThread::run;
  if (!find_) find_ = [] { return ChromiumSource::available(); };
}

// Expires the tokens held by callbacks still on their way, so they return without touching the
// destroyed object.
BrowserImport::~BrowserImport() { lifetime_.end(); }

std::vector<ChromiumSource> BrowserImport::sources() const { return find_(); }

bool BrowserImport::start(const std::string& name) { return start(name, Parts{}); }

// False means nothing was started: an import is already running or no source has that name. True
// means only that the reading was handed to the runner; the outcome arrives later through last_
// and changed.
bool BrowserImport::start(const std::string& name, Parts parts, Telling tell) {
  if (importing_) return false;
  std::optional<ChromiumSource> source;
  // The loop does not stop at a match, so of two sources with the same name the later one is used.
  for (auto& s : sources())
    if (s.name == name) source = s;
  if (!source) return false;
  // Set before the signal and the runner, so a listener that calls start() again from changed is
  // refused.
  importing_ = name;
  changed.emit();
  auto read = std::make_shared<Read>();
  read->source = *source;
  read->parts = parts;
  read->tell = std::move(tell);
  auto alive = lifetime_.token();
  run_(
      [read, parts] {
        // This half captures the shared Read and the parts but not the importer, so it can run on
        // after the importer is destroyed. It must stay that way: the stores belong to finish().
        if (parts.bookmarks) read->bookmarks = ChromiumPlaces::bookmarks(read->source, &read->bookmarksUnread);
        if (parts.history) read->places = ChromiumPlaces::history(read->source, historyLimit, &read->historyUnread);
        // Icons are looked up only for addresses just read, bookmarks first and then history. An
        // icon whose bytes cannot be resampled is skipped.
        std::vector<std::string> urls = Bookmarks::allURLs(read->bookmarks);
        for (const auto& place : read->places) urls.push_back(place.url);
        for (auto& [host, bytes] : ChromiumPlaces::icons(urls, read->source, iconLimit))
          if (auto icon = Favicons::resample(bytes)) read->icons.emplace_back(host, icon);
        if (parts.passwords) read->logins = ChromiumLogins::logins(read->source);
      },
      [this, alive, read] {
        // The token has to be tested before finish(), the first use of this after the reading.
        if (!alive.expired()) finish(read);
      });
  return true;
}

// Merges in the order bookmarks, history, icons, passwords. A missing store skips its step, yet
// bookmarks and pages are still counted from what was read.
void BrowserImport::finish(const std::shared_ptr<Read>& read) {
  const Parts parts = read->parts;
  Counts counts;
  counts.source = read->source.name;
  counts.parts = parts;
  counts.bookmarks = Bookmarks::count(read->bookmarks);
  // A part left out leaves the earlier import's folder alone.
  if (stores_.bookmarks && parts.bookmarks) stores_.bookmarks->merge(read->bookmarks, read->source.name);
  counts.pages = read->places.size();
  // The pages are absorbed first and saved once at the end, not after each one. With no pages
  // nothing is saved.
  if (stores_.history && !read->places.empty()) {
    for (const auto& place : read->places) stores_.history->absorb(place.url, place.title, place.count, place.last);
    stores_.history->save();
  }
  // Unlike pages, icons are counted only when handed to the store, so a host that already has one
  // adds nothing.
  if (stores_.favicons)
    for (const auto& [host, icon] : read->icons) {
      // A host that has an icon keeps it.
      if (stores_.favicons->image(host) || !Favicons::isValidKey(host)) continue;
      stores_.favicons->accept(icon, host, host, false);
      ++counts.icons;
    }
  counts.never = read->logins.neverRows;
  counts.undecryptable = read->logins.undecryptable;
  counts.keyless = read->logins.keyless;
  counts.unreadable = read->logins.trouble == ChromiumLogins::ImportError::unreadable;
  counts.bookmarksUnread = read->bookmarksUnread;
  counts.historyUnread = read->historyUnread;
  counts.passwordsUnread = read->logins.unreadProfiles;
  // The one way an import ends, run either at once or from the password store's answer. importing_
  // is cleared and last_ filled before anything is announced, so a listener sees a finished import
  // and may start the next. It carries its own copy of the counts, hence mutable.
  auto done = [this, counts, tell = read->tell](int saved, int kept) mutable {
    counts.passwords = saved;
    counts.kept = kept;
    importing_.reset();
    last_ = counts;
    // A wording passed to start() takes the place of summary(). The announcement goes through the
    // password store, so without that store only changed is emitted.
    if (stores_.passwords) stores_.passwords->announce(tell ? tell(counts) : summary(counts));
    changed.emit();
  };
  // With no passwords to bring in there is no answer to wait for, so the import ends here with
  // zero saved and kept.
  if (!stores_.passwords || !parts.passwords) {
    done(0, 0);
    return;
  }
  // A second token is needed because the password store may answer after this function has
  // returned, when the importer may be gone.
  auto alive = lifetime_.token();
  stores_.passwords->importFrom(read->logins.logins, read->logins.never,
                                [alive, done](Passwords::Imported imported) mutable {
                                  if (!alive.expired()) done(imported.saved, imported.kept);
                                });
}

// Joins the parts asked for, then the source, then the remarks. With 12 bookmarks, 300 pages, 5
// passwords and 2 kept, the English reads "12 bookmarks, 300 pages of history, 5 passwords from …;
// 2 newer ones kept".
std::string BrowserImport::summary(const Counts& c) {
  // What could not be read, kind by kind, after the counts.
  std::string unread;
  // Each note brings its own leading "; ", so the collected text can follow either return below,
  // and adds nothing when empty.
  auto note = [&unread](const std::string& text) { unread += "; " + text; };
  if (c.parts.bookmarks && c.bookmarksUnread > 0)
    note(trn("bookmarks of %lld profile could not be read", "bookmarks of %lld profiles could not be read",
             c.bookmarksUnread));
  if (c.parts.history && c.historyUnread > 0)
    note(trn("history of %lld profile could not be read", "history of %lld profiles could not be read",
             c.historyUnread));
  // When no passwords could be read, the count of unread profiles would say less, so it is given
  // only otherwise.
  if (c.parts.passwords && c.unreadable)
    note(tr("no saved passwords could be read"));
  else if (c.parts.passwords && c.passwordsUnread > 0)
    note(trn("saved passwords of %lld profile could not be read", "saved passwords of %lld profiles could not be read",
             c.passwordsUnread));
  // Passwords whose key was withheld and those whose key does not fit are counted apart, so both
  // notes can appear, each with its own cause.
  if (c.parts.passwords && c.keyless > 0)
    note(trn("%lld password could not be read", "%lld passwords could not be read", c.keyless) + ": " +
         tr("the keyring didn't hand over %@'s key — allow it and try again", {c.source}));
  // A key that opens nothing: the keyring was made anew and the browser took a new key since it saved them.
  if (c.parts.passwords && c.undecryptable > 0)
    note(trn("%lld password could not be read", "%lld passwords could not be read", c.undecryptable) + ": " +
         tr("%@'s key in the keyring doesn't fit — the keyring may have been made anew", {c.source}));

  // An empty bookmarks import gets a sentence of its own instead of "0 bookmarks", still followed
  // by what could not be read.
  if (c.parts == Parts{true, false, false} && c.bookmarks == 0) return tr("No bookmarks in %@", {c.source}) + unread;
  std::vector<std::string> parts;
  // A part that was asked for is listed even at zero, while one left out is not mentioned.
  if (c.parts.bookmarks) parts.push_back(trn("%lld bookmark", "%lld bookmarks", static_cast<long long>(c.bookmarks)));
  if (c.parts.history)
    parts.push_back(trn("%lld page of history", "%lld pages of history", static_cast<long long>(c.pages)));
  if (c.parts.passwords) parts.push_back(trn("%lld password", "%lld passwords", c.passwords));
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
  out += " " + tr("from %@", {c.source});
  if (c.kept > 0) out += "; " + trn("%lld newer one kept", "%lld newer ones kept", c.kept);
  if (c.never > 0)
    out += "; " + trn("%lld never-save site skipped", "%lld never-save sites skipped", c.never);
  return out + unread;
}

// Speaks of the passwords alone. An unreadable source ends it at once; otherwise a withheld key
// replaces "Nothing new" when none were saved, or follows the count when some were, as in "3
// passwords from …; … didn't give up its keyring key".
std::string BrowserImport::passwordsSummary(const Counts& c) {
  if (c.unreadable) return tr("Nothing readable in %@", {c.source});
  // Rows sealed with the browser's key, which the keyring kept back: those can come on a second try.
  const std::string keyless = tr("%@ didn't give up its keyring key", {c.source});
  if (c.passwords == 0) return c.keyless > 0 ? keyless : tr("Nothing new in %@", {c.source});
  const std::string brought = trn("%lld password from %@", "%lld passwords from %@", c.passwords, {c.source});
  return c.keyless > 0 ? brought + "; " + keyless : brought;
}

}  // namespace tolva
