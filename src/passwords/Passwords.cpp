/*
 * Keeps the state behind the list under sign-in boxes, the save question and the passwords panel,
 * and moves reads and writes of logins off the main loop and back. A focused box leads through
 * onLoginFields() to a lookup and a list, from which fill() takes the picked row. A sent form
 * leads to an offer that is then saved, refused for good or dismissed. Background work writes into
 * a shared result, and its finishing step changes the members and emits the signals. Results that
 * arrive after the object's end are dropped by the lifetime token, and outdated lookups by
 * focusToken_.
 */
#include "passwords/Passwords.h"

#include <glib.h>

#include <algorithm>
#include <map>

#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "passwords/CsvImport.h"
#include "passwords/Vault.h"

namespace tolva {

namespace {

// Lower-cases by Unicode rules, not byte by byte, so a search for "Ä" finds "ä".
std::string lowered(const std::string& s) {
  gchar* l = g_utf8_strdown(s.c_str(), static_cast<gssize>(s.size()));
  std::string out = l ? l : s;
  g_free(l);
  return out;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  // A text of blanks alone must return here, since substr() throws when started at npos. For "  ab
  // " the first kept position is 2 and the last 3, which gives a length of 2.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

Passwords::Passwords(Hooks hooks, Runner run, Clock* clock)
    : hooks_(std::move(hooks)), run_(std::move(run)), clock_(clock) {
  if (!run_) run_ = [](std::function<void()> work, std::function<void()> done) {
    Vault::background(std::move(work), std::move(done));
  };
}

// Expires the tokens held by pending callbacks, which test them before touching this object.
Passwords::~Passwords() { lifetime_.end(); }

// The work may still run after this object is gone, so it must not use this; callers give it
// values and shared results. The finishing step may use this, because it is skipped once the token
// has expired.
void Passwords::background(std::function<void()> work, std::function<void()> done) {
  auto alive = lifetime_.token();
  run_(std::move(work), [alive, done = std::move(done)] {
    if (!alive.expired() && done) done();
  });
}

std::optional<Passwords::PageWhere> Passwords::where(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  std::optional<PageWhere> out;
  // An address without a host, such as about:blank, gives none, and then nothing is offered or
  // filled.
  if (host && *host) {
    gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    out = PageWhere{Login::hostForm(host), std::string(scheme) == "http"};
    g_free(scheme);
  }
  g_uri_unref(uri);
  return out;
}

void Passwords::setSuggesting(std::optional<Suggesting> value) {
  // The same list found again for the same box keeps the row the keys marked.
  if (value && suggesting_ && value->tab == suggesting_->tab && value->logins == suggesting_->logins)
    value->marked = suggesting_->marked;
  // A box that only moved differs in its spot, so the signal still goes out, with the marked row
  // kept. An identical list sends none.
  if (suggesting_ == value) return;
  suggesting_ = std::move(value);
  suggestingChanged.emit();
}

void Passwords::setOffering(std::optional<Offer> value) {
  if (offering_ == value) return;
  offering_ = std::move(value);
  offeringChanged.emit();
}

void Passwords::onLoginFields(const std::string& tab, std::optional<Suggesting::Spot> spot) {
  if (!spot) {
    // Leaving the box ends the quiet time after a fill, so the next focus may show the list again.
    if (pickedInto_ == tab) pickedInto_.reset();
    if (!suggesting_ || suggesting_->tab != tab) return;
    Clock& clock = clock_ ? *clock_ : Clock::main();
    auto alive = lifetime_.token();
    // The list goes 0.2 seconds after the focus does, which leaves time for a click on a row.
    // fill(), moveSuggestion() and a regained focus each cancel the timer.
    lowering_ = clock.after(0.2, [this, alive, tab] {
      if (!alive.expired()) withdrawSuggestion(tab);
    });
    return;
  }
  lowering_.cancel();
  // Raised before the checks below, so even a focus event that offers nothing makes a lookup still
  // under way outdated.
  const unsigned long token = ++focusToken_;
  if (!hooks_.fillsPasswords()) return;
  if (hooks_.activeTab() != tab) return;
  // After a fill the same tab stays quiet until its box loses focus; otherwise a further focus
  // event would reopen the list just used.
  if (pickedInto_ == tab) return;
  auto address = hooks_.address(tab);
  if (!address) return;
  auto page = where(*address);
  if (!page) return;
  // Shared by both steps: the work fills it, and the finishing step reads it after the work is
  // done.
  auto found = std::make_shared<std::vector<Login>>();
  const std::string host = page->host;
  background([found, host] { *found = Vault::logins(host); },
             [this, token, tab, spot, page = *page, found] {
               if (token != focusToken_) return;  // a newer focus event decides
               std::vector<Login> offered;
               for (auto& login : *found) {
                 // An http page never gets logins saved from https pages.
                 if (page.clear && !login.clear) continue;
                 // The limit counts rows that passed the http check. If an http page finds seven
                 // logins and two came from https, the other five are all offered.
                 if (offered.size() == 5) break;
                 offered.push_back(login);
               }
               if (offered.empty()) {
                 setSuggesting(std::nullopt);
                 return;
               }
               setSuggesting(Suggesting{tab, *spot, std::move(offered), page.host, page.clear});
             });
}

// The tab is compared so that a late timer of one tab can't close the list of another.
void Passwords::withdrawSuggestion(const std::string& tab) {
  if (suggesting_ && suggesting_->tab == tab) setSuggesting(std::nullopt);
}

void Passwords::tabSelected() {
  // Makes a lookup begun for the earlier tab outdated, or its list would appear after the switch.
  ++focusToken_;
  setSuggesting(std::nullopt);
}

void Passwords::fill(const Login& picked) {
  const Login login = picked;  // the caller's row lives in the list this clears
  lowering_.cancel();
  if (!suggesting_) return;
  // A copy, because the list is cleared below while its tab, host and rows are still needed.
  const Suggesting asked = *suggesting_;
  auto address = hooks_.address(asked.tab);
  if (!address) return;
  setSuggesting(std::nullopt);
  // The address is read afresh, since the tab may have gone to another page while the list was
  // open. A changed host or scheme ends the fill.
  auto page = where(*address);
  if (!page || page->host != asked.host || page->clear != asked.clear) return;
  // Only a login of the list, of this very site, and never an https login into a plain-http page.
  bool listed = std::any_of(asked.logins.begin(), asked.logins.end(),
                            [&](const Login& l) { return l.id() == login.id(); });
  if (!listed || Vault::siteKey(login.host) != Vault::siteKey(page->host)) return;
  if (page->clear && !login.clear) return;
  // Set before the page is filled, so focus events caused by the filling don't bring the list
  // back.
  pickedInto_ = asked.tab;
  auto alive = lifetime_.token();
  hooks_.fill(asked.tab, login.user, login.password, page->host, page->clear,
              [this, alive, login](Filled filled) {
                // The page had moved on, so there is neither a message nor a new time of use.
                if (alive.expired() || filled == Filled::elsewhere) return;
                if (filled == Filled::no) hooks_.announce(tr("Couldn't find the sign-in fields anymore"));
                const double now = (clock_ ? *clock_ : Clock::main()).wallNow();
                // Saved under the login's own host, not the page's, so that filling on another
                // host of the same site makes no second entry.
                background([login, now] { Vault::save(login.host, login.user, login.password, now, login.clear); },
                           {});
              });
}

void Passwords::moveSuggestion(int step) {
  if (!suggesting_ || suggesting_->logins.empty()) return;
  lowering_.cancel();
  Suggesting next = *suggesting_;
  const int count = static_cast<int>(next.logins.size());
  // With no row marked, down starts at the first row and up at the last. Otherwise the sum wraps:
  // with 3 rows, going up from row 0 gives -1 % 3 = -1, then -1 + 3 = 2. The added count is needed
  // because % keeps the minus sign.
  if (next.marked < 0) next.marked = step > 0 ? 0 : count - 1;
  else next.marked = ((next.marked + step) % count + count) % count;
  // Assigned directly, because setSuggesting() would see the same tab and rows and put the old
  // mark back.
  suggesting_ = std::move(next);
  suggestingChanged.emit();
}

void Passwords::pickSuggestion() {
  // With no row marked the index is -1, so this check must come before the conversion to size_t.
  if (!suggesting_ || suggesting_->marked < 0 || suggesting_->marked >= static_cast<int>(suggesting_->logins.size()))
    return;
  fill(suggesting_->logins[static_cast<size_t>(suggesting_->marked)]);
}

// Compares a sent login with those saved for exactly this host. The same user and password only
// renew the time of use, without a question. The same user with another password asks to update,
// and an unknown user asks to save.
void Passwords::onFormSubmitted(const std::string& tab, bool privateTab, const std::string& host,
                                const std::string& user, const std::string& password, bool clear) {
  if (!hooks_.savesPasswords() || password.empty() || privateTab || host.empty()) return;
  if (Vault::isNeverSaved(host) || hooks_.savingHeldByExtension()) return;
  auto exact = std::make_shared<std::vector<Login>>();
  background([exact, host] { *exact = Vault::loginsExact(host); },
             [this, exact, host, user, password, clear] {
               bool changed = false;
               for (const auto& login : *exact) {
                 if (login.user != user) continue;
                 if (login.password == password) {
                   const double now = (clock_ ? *clock_ : Clock::main()).wallNow();
                   background([=] { Vault::save(host, user, password, now, clear); }, {});
                   return;
                 }
                 changed = true;
               }
               // Takes the place of an earlier offer that is still unanswered.
               Offer offer{Login{host, user, password, std::nullopt, clear}, changed};
               setOffering(offer);
             });
}

void Passwords::savePassword() {
  if (!offering_) return;
  Offer offer = *offering_;
  // The question closes before the write starts, so a second press finds no offer and can't save
  // twice.
  setOffering(std::nullopt);
  const double now = (clock_ ? *clock_ : Clock::main()).wallNow();
  // Starts as false, so the save counts as refused unless the work reports success.
  auto ok = std::make_shared<bool>(false);
  const Login l = offer.login;
  background([ok, l, now] { *ok = Vault::save(l.host, l.user, l.password, now, l.clear); },
             [this, ok, offer] {
               if (!*ok) {
                 hooks_.announce(tr("The keyring refused it"));
                 return;
               }
               reload();
               hooks_.announce(offer.changed ? tr("Password updated for %@", {offer.login.host})
                                             : tr("Password saved for %@", {offer.login.host}));
             });
}

void Passwords::neverSavePassword() {
  if (!offering_) return;
  auto hosts = Vault::never();
  // The host is copied because clearing the offer below destroys the original, and the message
  // still needs it.
  const std::string host = offering_->login.host;
  hosts.insert(host);
  Vault::setNever(hosts);
  setOffering(std::nullopt);
  hooks_.announce(tr("Never for %@", {host}));
}

void Passwords::dismissOffer() { setOffering(std::nullopt); }

std::string Passwords::question(const Offer& offer) {
  const Login& l = offer.login;
  if (offer.changed) return tr("Update the password for %@ on %@?", {l.user, l.host});
  if (l.user.empty()) return tr("Save this password for %@?", {l.host});
  return tr("Save the password for %@ on %@?", {l.user, l.host});
}

void Passwords::setManaging(bool on) {
  managing_ = on;
  managingChanged.emit();
  // The panel opens with the list from the last read, and savedChanged follows when the new one
  // arrives.
  if (on) reload();
}

void Passwords::setSearchText(const std::string& text) {
  if (searchText_ == text) return;
  searchText_ = text;
  searchTextChanged.emit();
}

void Passwords::reload() {
  auto all = std::make_shared<std::vector<Login>>();
  background([all] { *all = Vault::all(); },
             [this, all] {
               saved_ = std::move(*all);
               savedChanged.emit();
             });
}

std::vector<SiteRow> Passwords::matchingLogins() const { return matchingLogins(saved_, searchText_); }

// " Ann " becomes "ann" and finds the user "Anna"; an empty search keeps every login. Hosts are
// searched as they stand, so a capital letter in a host wouldn't match the lowered search text.
std::vector<SiteRow> Passwords::matchingLogins(const std::vector<Login>& saved, const std::string& searchText) {
  const std::string needle = lowered(trimmed(searchText));
  std::map<std::string, std::vector<Login>> groups;  // byte order = code-point order
  for (const auto& login : saved) {
    if (!needle.empty() && login.host.find(needle) == std::string::npos &&
        lowered(login.user).find(needle) == std::string::npos)
      continue;
    groups[login.host].push_back(login);
  }
  std::vector<SiteRow> rows;
  for (auto& [host, logins] : groups) {
    // The sort is stable, so logins with equal user names keep the order of the saved list.
    std::stable_sort(logins.begin(), logins.end(), [](const Login& a, const Login& b) { return a.user < b.user; });
    rows.push_back({host, std::move(logins)});
  }
  return rows;
}

void Passwords::keep(const std::string& host, const std::string& user, const std::string& password) {
  auto ok = std::make_shared<bool>(false);
  // Saved with no time of use and as not from plain http, a mark that makes onLoginFields() leave
  // a login out on http pages.
  background([=] { *ok = Vault::save(host, user, password, std::nullopt, false); },
             [this, ok, host] {
               if (!*ok) {
                 hooks_.announce(tr("The keyring refused it"));
                 return;
               }
               reload();
               hooks_.announce(tr("Kept for %@", {host}));
             });
}

void Passwords::forget(const Login& login) {
  // Host and user together name the entry. The list is read again whatever the removal did, so the
  // panel shows what is really stored.
  background([login] { Vault::remove(login.host, login.user); }, [this] { reload(); });
}

void Passwords::copyPassword(const Login& login) {
  // With no way to ask the owner, the copy is refused instead of going ahead unasked.
  if (!hooks_.askOwner) {
    hooks_.announce(tr("Can't confirm it's you, so the password stays hidden"));
    return;
  }
  auto alive = lifetime_.token();
  // The answer doesn't pass through background(), so it needs its own lifetime check. The login is
  // copied because a reload may replace the saved list while the person is being asked.
  hooks_.askOwner("copy the password for " + login.host, [this, alive, login](bool yes, const std::string& why) {
    if (alive.expired()) return;
    if (!yes) {
      if (!why.empty()) hooks_.announce(why);  // an honest refusal; a cancel says nothing
      return;
    }
    if (hooks_.copySecret) hooks_.copySecret(login.password);
    hooks_.announce(tr("Password copied"));
  });
}

void Passwords::importCSVFile(const std::string& path) {
  auto text = CsvImport::readFile(path);
  if (!text) {
    hooks_.announce(text.error().message);
    return;
  }
  importCSV(*text);
}

void Passwords::importCSV(const std::string& text) {
  auto outcome = std::make_shared<CsvImport::Outcome>();
  background([outcome, text] { *outcome = CsvImport::run(text); },
             [this, outcome] {
               reload();
               const auto saved = trn("%lld password in the keyring", "%lld passwords in the keyring", outcome->saved);
               // With 12 saved and 3 skipped, the counted text for 12 goes into the first place
               // and "3" into the second.
               if (outcome->skipped == 0)
                 hooks_.announce(saved);
               else
                 hooks_.announce(tr("%@, %@ skipped", {saved, std::to_string(outcome->skipped)}));
             });
}

void Passwords::importFrom(const std::vector<Login>& logins, const std::vector<std::string>& never,
                           std::function<void(Imported)> done) {
  // Merged with the existing hosts, because setNever() is given the whole set. With nothing to
  // add, the stored list isn't written.
  if (!never.empty()) {
    auto hosts = Vault::never();
    hosts.insert(never.begin(), never.end());
    Vault::setNever(hosts);
  }
  auto outcome = std::make_shared<Imported>();
  background(
      [outcome, logins] {
        // A refused login doesn't stop the ones after it; each result raises one counter, so the
        // three add up to the number of logins given.
        for (const auto& login : logins) {
          switch (Vault::saveImported(login)) {
            case Vault::Imported::saved: ++outcome->saved; break;
            case Vault::Imported::kept: ++outcome->kept; break;
            case Vault::Imported::refused: ++outcome->refused; break;
          }
        }
      },
      [this, outcome, done = std::move(done)] {
        // This only starts the read, so done may run before saved_ holds the new logins.
        reload();
        if (done) done(*outcome);
      });
}

}  // namespace tolva
