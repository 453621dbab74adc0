/*
 * Turns the error code of a failed load into the title and detail text for it. The code is first
 * sorted into a group, and the group then picks both the catalogue key and the English wording, so
 * different codes can share one message. A text from the catalogue wins over the English one.
 * Nothing is kept between calls: both texts are worked out anew from the code.
 */
#include "pages/LoadFailure.h"

#include "core/InterfaceLanguage.h"

namespace tolva {

namespace {

// English wording of the dotted keys; the catalogue of another language may override each one.
struct Wording {
  const char* title;
  const char* detail;
};

Wording english(LoadFailure::Group group) {
  switch (group) {
    case LoadFailure::Group::secure:
      return {"This connection isn't private", "The site's certificate couldn't be trusted, so the page wasn't loaded."};
    case LoadFailure::Group::offline:
      return {"You're offline", "Check your network connection and try again."};
    case LoadFailure::Group::notFound:
      return {"This site can't be found", "The address couldn't be found. Check it for typing mistakes."};
    case LoadFailure::Group::refused:
      return {"The connection was refused", "The site isn't accepting connections right now."};
    case LoadFailure::Group::timeout:
      return {"The site took too long to answer", "The server didn't respond in time. Try again in a moment."};
    case LoadFailure::Group::memory:
      return {"This page used too much memory",
              "Tolva stopped it to keep the computer responsive. Try Again to reload it; close other tabs if it "
              "happens again."};
    case LoadFailure::Group::crowded:
      return {"This page couldn't start",
              "So many pages are open that the display takes no more. Close some tabs, then reload."};
    case LoadFailure::Group::interrupted:
      return {"The page stopped loading",
              "The connection broke off before the page arrived. Try Again to load it."};
    case LoadFailure::Group::restricted:
      return {"This address can't be opened",
              "Web pages aren't served on its port, so Tolva doesn't connect there. Check the address for a "
              "mistake."};
    // Generic and a value outside the enum both reach the return below. A new group needs a case
    // here and in key(), or it reads as generic.
    case LoadFailure::Group::generic:
      break;
  }
  return {"This page couldn't be loaded", "Something went wrong while loading the page."};
}

// Getting the key itself back from tr() is taken as a missing translation, and the English text
// steps in.
std::string lookUp(const std::string& key, const char* fallback) {
  std::string text = tr(key);
  return text == key ? std::string(fallback) : text;
}

}  // namespace

LoadFailure::Group LoadFailure::groupOf(int code) {
  // Both ends belong to the range: the -1202 that PageDelegate::failureCode gives for certificate
  // errors lands here, while -1206 ends up generic.
  if (code >= -1205 && code <= -1200) return Group::secure;
  switch (code) {
    // A closed connection, which failureCode maps to -1005, reads as offline, unlike cutOff, which
    // has a group of its own.
    case -1009:
    case -1005: return Group::offline;
    case -1003:
    case -1006: return Group::notFound;
    case -1004: return Group::refused;
    case -1001: return Group::timeout;
    case outgrewMemory: return Group::memory;
    case couldNotStart: return Group::crowded;
    case cutOff: return Group::interrupted;
    case restrictedPort: return Group::restricted;
    default: return Group::generic;
  }
}

// These names form part of the catalogue keys, so a renamed one no longer finds its translations.
std::string LoadFailure::key(Group group) {
  switch (group) {
    case Group::secure: return "secure";
    case Group::offline: return "offline";
    case Group::notFound: return "not_found";
    case Group::refused: return "refused";
    case Group::timeout: return "timeout";
    case Group::memory: return "memory";
    case Group::crowded: return "crowded";
    case Group::interrupted: return "interrupted";
    case Group::restricted: return "restricted";
    case Group::generic: break;
  }
  return "generic";
}

LoadFailure::Group LoadFailure::group() const { return groupOf(code); }

bool LoadFailure::engineCode() const { return code != outgrewMemory && code != couldNotStart; }

std::string LoadFailure::title() const {
  // Code -1003, for instance, gives notFound, so the key is "error.not_found.title" and the
  // fallback "This site can't be found".
  return lookUp("error." + key(group()) + ".title", english(group()).title);
}

std::string LoadFailure::detail() const {
  return lookUp("error." + key(group()) + ".detail", english(group()).detail);
}

}  // namespace tolva
