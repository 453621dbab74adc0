/*
 * Builds the JSON answers for finished passkey requests. assertion() just encodes what it is
 * given, while registration() also digs the public key out of the attestation object: authData()
 * finds the authenticator data in the outer CBOR map, and publicKey() walks that data to the COSE
 * key and rewraps it as DER. The CBOR is read front to back with one cursor per buffer, so each
 * key must be followed by reading or skipping its value.
 */
#include "passwords/PasskeyReplies.h"

#include <glib.h>

#include <map>
#include <variant>

#include "passwords/Base64Url.h"
#include "passwords/CborCursor.h"

namespace tolva {

namespace {

// Goes in front of the 32-byte x, 44 bytes in all.
const Bytes ed25519Prefix = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};
// Goes in front of x and then y, 32 bytes each, 91 bytes in all.
const Bytes p256Prefix = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
                          0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
constexpr std::uint64_t largestLabel = 9223372036854775806ULL;

// CBOR stores a negative number n as major type 1 with argument -1 - n, so argument 6 reads as -7.
// The limit on the argument keeps both the cast and the subtraction within long long.
std::optional<long long> readInteger(CborCursor& cursor) {
  auto head = cursor.readHead();
  if (!head || (head->major != 0 && head->major != 1) || head->argument > largestLabel) return std::nullopt;
  const auto value = static_cast<long long>(head->argument);
  return head->major == 0 ? value : -1 - value;
}

}  // namespace

std::optional<Bytes> PasskeyReplies::authData(const Bytes& attestationObject) {
  CborCursor cursor(attestationObject);
  auto head = cursor.readHead();
  if (!head || head->major != 5 || head->argument < 1 || head->argument > CborCursor::mostEntries) return std::nullopt;
  for (std::uint64_t i = 0; i < head->argument; ++i) {
    auto key = cursor.readText();
    if (!key || !g_utf8_validate(key->data(), static_cast<gssize>(key->size()), nullptr)) return std::nullopt;
    // The first "authData" entry decides; later entries are not read, and a value that is no byte
    // string gives none.
    if (*key == "authData") return cursor.readBytes();
    if (!cursor.skip()) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<PasskeyReplies::PublicKey> PasskeyReplies::publicKey(const Bytes& data) {
  // Authenticator data has a 32-byte hash, the flags byte, a 4-byte counter, a 16-byte AAGUID and
  // a 2-byte id length, so the id starts at 55. Bit 0x40 of the flags says that the part after the
  // counter is attested credential data.
  if (data.size() < 56 || !(data[32] & 0x40)) return std::nullopt;
  // Big-endian: bytes 0x00 0x10 mean a 16-byte id, and the COSE key starts at 71. At least one
  // byte must follow the id.
  const size_t idLength = static_cast<size_t>(data[53]) << 8 | data[54];
  const size_t start = 55 + idLength;
  if (data.size() <= start) return std::nullopt;
  CborCursor cursor(data, start);
  auto head = cursor.readHead();
  if (!head || head->major != 5 || head->argument > CborCursor::mostEntries) return std::nullopt;
  std::map<long long, std::variant<long long, Bytes>> entries;
  for (std::uint64_t i = 0; i < head->argument; ++i) {
    auto label = readInteger(cursor);
    if (!label) return std::nullopt;
    auto major = cursor.peekMajor();
    if (!major) return std::nullopt;
    if (*major == 0 || *major == 1) {
      // An integer too large for readInteger() is left out without ending the walk, and it also
      // removes an earlier value under the same label.
      if (auto value = readInteger(cursor)) entries[*label] = *value;
      else entries.erase(*label);
    } else if (*major == 2) {
      if (auto value = cursor.readBytes()) entries[*label] = std::move(*value);
      else entries.erase(*label);
    } else if (!cursor.skip()) {
      return std::nullopt;
    }
  }
  auto integer = [&](long long label) -> std::optional<long long> {
    auto found = entries.find(label);
    if (found == entries.end() || !std::holds_alternative<long long>(found->second)) return std::nullopt;
    return std::get<long long>(found->second);
  };
  // A value of another type or length counts as missing. The pointer refers into entries, which
  // must not change while it is in use.
  auto bytes = [&](long long label, size_t size) -> const Bytes* {
    auto found = entries.find(label);
    if (found == entries.end() || !std::holds_alternative<Bytes>(found->second)) return nullptr;
    const Bytes& value = std::get<Bytes>(found->second);
    return value.size() == size ? &value : nullptr;
  };
  auto algorithm = integer(3);
  if (!algorithm) return std::nullopt;
  // The algorithm alone is enough for a result: an RSA key, for example, comes back with its
  // algorithm and no DER.
  PublicKey key{*algorithm, std::nullopt};
  const auto type = integer(1), curve = integer(-1);
  const Bytes* x = bytes(-2, 32);
  const Bytes* y = bytes(-3, 32);
  // type and curve are optionals, and an empty one equals no number, so a missing label fails the
  // test.
  if (type == 1 && curve == 6 && x) {
    Bytes der = ed25519Prefix;
    der.insert(der.end(), x->begin(), x->end());
    key.der = std::move(der);
  } else if (type == 2 && curve == 1 && x && y) {
    Bytes der = p256Prefix;
    der.insert(der.end(), x->begin(), x->end());
    der.insert(der.end(), y->begin(), y->end());
    key.der = std::move(der);
  }
  return key;
}

nlohmann::json PasskeyReplies::registration(const Made& made) {
  nlohmann::json reply = {{"kind", "create"},
                          {"id", Base64Url::encode(made.id)},
                          {"clientDataJSON", Base64Url::encode(made.clientDataJSON)},
                          {"attestationObject", Base64Url::encode(made.attestationObject)},
                          {"transports", made.transports},
                          {"attachment", made.attachment}};
  // The reply grows step by step. Unreadable authenticator data leaves just the members above, an
  // unreadable key adds authenticatorData alone, and a key of another kind adds the algorithm but
  // no publicKey.
  auto data = authData(made.attestationObject);
  if (!data) return reply;
  reply["authenticatorData"] = Base64Url::encode(*data);
  auto key = publicKey(*data);
  if (!key) return reply;
  reply["publicKeyAlgorithm"] = key->algorithm;
  if (key->der) reply["publicKey"] = Base64Url::encode(*key->der);
  return reply;
}

// Nothing is parsed, so every member is present, userHandle even when it is empty.
nlohmann::json PasskeyReplies::assertion(const Signed& done) {
  return {{"kind", "get"},
          {"id", Base64Url::encode(done.id)},
          {"clientDataJSON", Base64Url::encode(done.clientDataJSON)},
          {"authenticatorData", Base64Url::encode(done.authenticatorData)},
          {"signature", Base64Url::encode(done.signature)},
          {"userHandle", Base64Url::encode(done.userHandle)},
          {"attachment", done.attachment}};
}

}  // namespace tolva
