/*
 * Turns a refusal into one translated sentence for the person who asked for the install. The
 * status appears only for a download refusal, the detail only for transport and files.
 */
#include "extensions/CrxRefusal.h"

#include "core/InterfaceLanguage.h"

namespace tolva {

std::string CrxRefusal::text() const {
  switch (kind) {
    case Kind::download:
      // With status 404 the English sentence is "The Chrome Web Store answered 404".
      return tr("The Chrome Web Store answered %@", {std::to_string(status)});
    case Kind::notAnID:
      return tr("That isn't a Chrome Web Store link or extension id");
    case Kind::empty:
      return tr("The Chrome Web Store has nothing for that id — it may have been taken down, or only exist for old "
                "versions of Chrome");
    case Kind::notCrx:
      return tr("What came back isn't a Chrome extension");
    case Kind::unsignedOrWrong:
      return tr("The extension's signature doesn't hold up");
    case Kind::unpack:
      return tr("The extension couldn't be unpacked");
    case Kind::tooLarge:
      return tr("The extension is too large to download");
    case Kind::transport:
      return detail.empty() ? tr("The Chrome Web Store couldn't be reached")
                            : tr("The Chrome Web Store couldn't be reached: %@", {detail});
    case Kind::files:
      // A refusal made with CrxRefusal::of has no detail; the shorter sentence avoids ending in a
      // bare colon.
      return detail.empty() ? tr("The extension's files couldn't be written")
                            : tr("The extension's files couldn't be written: %@", {detail});
    case Kind::busy:
      return tr("That extension is being installed already");
  }
  // Reached only by a value outside the enum.
  return {};
}

}  // namespace tolva
