#include "browser/welcome/WelcomeFlow.h"

#include <algorithm>

#include "browser/PanelsModel.h"
#include "browser/welcome/WelcomeDefaultBrowser.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

using Part = WelcomeImport::Part;

WelcomeFlow::WelcomeFlow(Preferences& prefs, PanelsModel& panels, WelcomeImport& import,
                         WelcomeDefaultBrowser& desktop)
    : prefs_(prefs),
      panels_(panels),
      import_(import),
      desktop_(desktop),
      sidebar_(prefs.sidebar.get()),
      glyph_(prefs.glyph.get()),
      isDefault_(desktop.isDefault()) {
  // A setting announces its new value before storing it: the flow keeps the announced one.
  sidebarChanged_ = prefs_.sidebar.changed.connect([this](const bool& on) {
    sidebar_ = on;
    changed.emit();
  });
  glyphChanged_ = prefs_.glyph.changed.connect([this](const Glyph& glyph) {
    glyph_ = glyph;
    changed.emit();
  });
}

WelcomeFlow::~WelcomeFlow() {
  lifetime_.end();
  sidebarChanged_.disconnect();
  glyphChanged_.disconnect();
}

void WelcomeFlow::next() {
  if (page_ >= pages - 1) return finish();
  forward_ = true;
  ++page_;
  changed.emit();
}

void WelcomeFlow::back() {
  if (page_ <= 0) return;
  forward_ = false;
  --page_;
  changed.emit();
}

void WelcomeFlow::finish() {
  prefs_.welcomed.set(true);
  if (panels_.welcoming()) panels_.welcoming.set(false);
}

std::vector<WelcomeImport::Source> WelcomeFlow::sources() const { return import_.sources(); }

std::optional<WelcomeImport::Source> WelcomeFlow::source() const {
  auto found = sources();
  // A pick counts only while that browser is still found.
  if (picked_ && std::find(found.begin(), found.end(), *picked_) != found.end()) return picked_;
  if (found.empty()) return std::nullopt;
  return found.front();
}

void WelcomeFlow::pick(const WelcomeImport::Source& source) {
  picked_ = source;
  changed.emit();
}

bool WelcomeFlow::wants(Part part) const {
  switch (part) {
    case Part::passwords: return wantsPasswords_;
    case Part::bookmarks: return wantsBookmarks_;
    case Part::history: break;
  }
  return wantsHistory_;
}

void WelcomeFlow::setWants(Part part, bool on) {
  switch (part) {
    case Part::passwords: wantsPasswords_ = on; break;
    case Part::bookmarks: wantsBookmarks_ = on; break;
    case Part::history: wantsHistory_ = on; break;
  }
  changed.emit();
}

bool WelcomeFlow::canImport() const {
  return !bringing_ && !brought_ && (wantsPasswords_ || wantsBookmarks_ || wantsHistory_);
}

std::string WelcomeFlow::line(Part part, const WelcomeImport::Brought& brought) {
  using ImportError = WelcomeImport::Brought::ImportError;
  // A profile whose file is there but could not be read is told, not counted as holding nothing.
  auto unread = [&brought](const char* one, const char* many) {
    return brought.unread > 0 ? "; " + trn(one, many, brought.unread) : std::string();
  };
  switch (part) {
    case Part::bookmarks:
      return trn("%d bookmark", "%d bookmarks", brought.count) +
             unread("bookmarks of %lld profile could not be read", "bookmarks of %lld profiles could not be read");
    case Part::history:
      return trn("%d place", "%d places", brought.count) +
             unread("history of %lld profile could not be read", "history of %lld profiles could not be read");
    case Part::passwords: break;
  }
  if (brought.trouble == ImportError::noPassphrase && brought.count > 0)
    return trn("%d password; the keyring didn't hand over the key for the rest — allow it and try again",
               "%d passwords; the keyring didn't hand over the key for the rest — allow it and try again",
               brought.count);
  if (brought.trouble == ImportError::noPassphrase)
    return tr("passwords: the keyring didn't hand over the key — allow it and try again");
  if (brought.trouble == ImportError::unreadable) return tr("passwords: nothing readable");
  const std::string unopened =
      brought.undecryptable > 0 ? "; " + trn("%lld more: the key in the keyring doesn't fit",
                                             "%lld more: the key in the keyring doesn't fit", brought.undecryptable)
                                : std::string();
  return trn("%d password", "%d passwords", brought.count) + unopened +
         unread("saved passwords of %lld profile could not be read",
                "saved passwords of %lld profiles could not be read");
}

void WelcomeFlow::bringOver() {
  auto from = source();
  if (!from || !canImport()) return;
  bringing_ = true;
  lines_.clear();
  // The parts are read now: later changes of the switches do not reach a running import. Bookmarks go
  // first, so their line leads whenever they answer at once.
  std::vector<Part> parts;
  if (wantsBookmarks_) parts.push_back(Part::bookmarks);
  if (wantsPasswords_) parts.push_back(Part::passwords);
  if (wantsHistory_) parts.push_back(Part::history);
  // One more than the parts until every part is started: an answer given at once cannot end it early.
  pending_ = static_cast<int>(parts.size()) + 1;
  changed.emit();
  auto alive = lifetime_.token();
  import_.bring(*from, parts, [this, alive](Part part, WelcomeImport::Brought brought) {
    // The panel may have gone: what was brought is stored all the same, the line is dropped.
    if (!alive.expired()) partDone(part, brought);
  });
  if (--pending_ == 0) importDone();
}

void WelcomeFlow::partDone(Part part, const WelcomeImport::Brought& brought) {
  lines_.push_back(line(part, brought));
  if (--pending_ == 0) importDone();
}

void WelcomeFlow::importDone() {
  bringing_ = false;
  std::string joined;
  for (const auto& l : lines_) joined += (joined.empty() ? "" : " · ") + l;
  brought_ = joined;
  changed.emit();
}

void WelcomeFlow::chooseLayout(bool sidebar) { prefs_.sidebar.set(sidebar); }

void WelcomeFlow::chooseGlyph(Glyph glyph) { prefs_.glyph.set(glyph); }

void WelcomeFlow::makeDefault() {
  asked_ = true;
  changed.emit();
  auto alive = lifetime_.token();
  desktop_.makeDefault([this, alive](bool) {
    if (alive.expired()) return;
    // The desktop's own answer decides, whatever the request reported.
    isDefault_ = desktop_.isDefault();
    changed.emit();
  });
}

}  // namespace tolva
