// What a security key or a phone hands back for a passkey: an attestation object (CBOR map with the
// authenticator data inside) and the authenticator data with its COSE public key.
#include <cstdlib>

#include "../FuzzTarget.h"
#include "passwords/CborCursor.h"
#include "passwords/PasskeyReplies.h"

TOLVA_FUZZ_TARGET("passkey-cbor") {
  using namespace tolva;
  const Bytes input(bytes.begin(), bytes.end());
  // A whole walk over the items must stay inside the bytes.
  CborCursor cursor(input);
  while (cursor.left() > 0 && cursor.skip())
    if (cursor.position() > input.size()) std::abort();
  // The same bytes as an attestation object and as bare authenticator data.
  if (auto data = PasskeyReplies::authData(input)) (void)PasskeyReplies::publicKey(*data);
  (void)PasskeyReplies::publicKey(input);
  (void)PasskeyReplies::registration({bytesOf("id"), bytesOf("{}"), input, {"usb"}, "cross-platform"});
}
