/*
 * Checks a CRX3 package against an expected extension id and unpacks its archive. open() walks the
 * prefix, the header and the signed data as views into the caller's bytes, rebuilds the message
 * the proofs sign, and returns the archive once one RSA proof by the expected key holds. unpack()
 * takes that archive, extracts it in a temporary folder and renames the result into place. It does
 * no signature check of its own, so open() has to come first.
 */
#include "extensions/CrxPackage.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <cerrno>
#include <sys/stat.h>

#include "platform/ArchiveUnpack.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

// A varint of at most nine bytes; none when it runs past the end or is longer.
std::optional<std::uint64_t> varint(std::string_view data, std::size_t& at) {
  // Each byte carries seven bits, lowest group first, and its high bit says that more follow: AC
  // 02 is 0x2c + (2 << 7) = 300. Nine bytes fill 63 bits, so the shift stays inside the 64-bit
  // value.
  std::uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= data.size()) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(data[at++]);
    value |= std::uint64_t(byte & 0x7f) << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

// When a field is repeated the first one wins. The result is a view into the message, which must
// outlive it.
std::optional<std::string_view> firstField(std::string_view message, std::uint64_t number) {
  for (const auto& [field, value] : CrxPackage::fields(message))
    if (field == number) return value;
  return std::nullopt;
}

// Empty when hashing fails; idFromKey relies on that through its length check.
std::string sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr)) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

std::uint32_t CrxPackage::uint32At(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Starts at the last byte, as it is the highest: 10 01 00 00 gives 0x110 = 272. The cast keeps a
  // byte above 0x7f from being sign-extended.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

std::vector<std::pair<std::uint64_t, std::string_view>> CrxPackage::fields(std::string_view message) {
  std::vector<std::pair<std::uint64_t, std::string_view>> out;
  std::size_t at = 0;
  while (at < message.size()) {
    auto key = varint(message, at);
    if (!key) break;
    // The low three bits are the wire type and the rest is the field number: key 0x12 is field 2
    // with wire type 2, a length-delimited value.
    const std::uint64_t number = *key >> 3;
    const unsigned wire = *key & 7;
    if (wire == 0) {
      if (!varint(message, at)) break;
    } else if (wire == 1 || wire == 5) {
      const std::size_t skip = wire == 1 ? 8 : 4;
      if (message.size() - at < skip) break;
      at += skip;
    } else if (wire == 2) {
      auto length = varint(message, at);
      // Compared with what is left rather than by adding to `at`, since a huge length could make
      // the sum wrap around.
      if (!length || *length > message.size() - at) break;
      out.emplace_back(number, message.substr(at, *length));
      at += *length;
    } else {
      break;  // groups and unknown wire types end the list
    }
  }
  return out;
}

std::string CrxPackage::idFromBytes(std::string_view bytes) {
  std::string id;
  id.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Byte 0x1f becomes "bp": 1 is 'b' and 15 is 'p'.
    id += static_cast<char>('a' + (byte >> 4));
    id += static_cast<char>('a' + (byte & 0x0f));
  }
  return id;
}

std::string CrxPackage::idFromKey(std::string_view derKey) {
  const std::string digest = sha256(derKey);
  // Guards against a failed hash. Sixteen bytes make an id of 32 letters.
  if (digest.size() < 16) return {};
  return idFromBytes(std::string_view(digest).substr(0, 16));
}

bool CrxPackage::verify(std::string_view derKey, std::string_view signature, std::string_view message) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(derKey.data());
  // The decoder moves the pointer it is given, hence the separate cursor. The key it returns is
  // owned here and freed at the end.
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &cursor, static_cast<long>(derKey.size()));
  if (!key) return false;
  bool ok = false;
  // Only RSA proofs count; an EC key in an RSA proof does not.
  if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Belongs to `context` once initialised and goes with it, so it is not freed on its own.
    EVP_PKEY_CTX* keyContext = nullptr;
    if (context && EVP_DigestVerifyInit(context, &keyContext, EVP_sha256(), nullptr, key) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1)
      ok = EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
  }
  EVP_PKEY_free(key);
  return ok;
}

std::string CrxPackage::signedMessage(std::string_view signedData, std::string_view archive) {
  // The length counts the 15 visible characters; the zero byte is added separately. The length
  // that follows is little-endian, so 300 is written as 2c 01 00 00.
  std::string message("CRX3 SignedData", 15);
  message += '\0';
  const auto length = static_cast<std::uint32_t>(signedData.size());
  for (int i = 0; i < 4; ++i) message += static_cast<char>((length >> (8 * i)) & 0xff);
  message.append(signedData);
  message.append(archive);
  return message;
}

// The view returned is good only as long as the package's bytes are.
Result<std::string_view, CrxRefusal> CrxPackage::open(std::string_view package, std::string_view expectedId) {
  auto refuse = [](CrxRefusal::Kind kind) { return Result<std::string_view, CrxRefusal>(CrxRefusal::of(kind)); };
  // At least 13 bytes, which also gives uint32At its four bytes at offsets 4 and 8.
  if (package.size() < prefixSize + 1) return refuse(CrxRefusal::Kind::notCrx);
  if (package.substr(0, 4) != "Cr24") return refuse(CrxRefusal::Kind::notCrx);
  if (uint32At(package, 4) != formatVersion) return refuse(CrxRefusal::Kind::notCrx);
  // Compared in 64 bits: a length near 2^32 must not wrap around.
  const std::uint64_t headerLength = uint32At(package, 8);
  if (prefixSize + headerLength > package.size()) return refuse(CrxRefusal::Kind::notCrx);
  const std::string_view header = package.substr(prefixSize, headerLength);
  const std::string_view archive = package.substr(prefixSize + headerLength);

  auto signedData = firstField(header, signedDataField);
  if (!signedData) return refuse(CrxRefusal::Kind::unsignedOrWrong);
  auto crxId = firstField(*signedData, crxIdField);
  if (!crxId || idFromBytes(*crxId) != expectedId) return refuse(CrxRefusal::Kind::unsignedOrWrong);

  const std::string message = signedMessage(*signedData, archive);
  for (const auto& [field, proof] : fields(header)) {
    // A proof that is incomplete, made by another key or does not hold is passed over, not fatal:
    // a package may carry several, and one good proof by the expected key is enough.
    if (field != rsaProofField) continue;
    auto key = firstField(proof, proofKeyField);
    auto signature = firstField(proof, proofSignatureField);
    if (!key || !signature) continue;
    if (idFromKey(*key) != expectedId) continue;
    if (verify(*key, *signature, message)) return archive;
  }
  return refuse(CrxRefusal::Kind::unsignedOrWrong);
}

Result<void, CrxRefusal> CrxPackage::unpack(std::string_view archive, const fs::path& destination) {
  auto filesError = [](const std::error_code& ec) { return CrxRefusal{CrxRefusal::Kind::files, 0, ec.message()}; };
  std::error_code ec;
  const fs::path parent = destination.parent_path();
  fs::create_directories(parent, ec);
  if (ec) return filesError(ec);
  // A private work folder on the destination's own file system, so the last step is a rename.
  std::string pattern = (parent / ".unpack-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in `pattern`, and creates the folder for this
  // user only.
  if (!::mkdtemp(pattern.data())) return filesError(std::error_code(errno, std::generic_category()));
  const fs::path work = pattern;
  // Removes the work folder on every return from here on; after a successful rename `out` has
  // already left it.
  struct Cleanup {
    fs::path work;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(work, ec);
    }
  } cleanup{work};

  const fs::path out = work / "out";
  if (auto unpacked = ArchiveUnpack::fromMemory(archive, out, {maxUnpackedBytes, maxEntries}); !unpacked) {
    if (unpacked.error() == ArchiveUnpack::Failure::files) return CrxRefusal::of(CrxRefusal::Kind::files);
    return CrxRefusal::of(CrxRefusal::Kind::unpack);
  }
  // symlink_status does not follow links, so a symbolic link named "manifest.json" is refused, as
  // is a missing file or a folder.
  if (!fs::is_regular_file(fs::symlink_status(out / "manifest.json", ec))) return CrxRefusal::of(CrxRefusal::Kind::unpack);
  ::chmod(out.c_str(), 0700);
  // A rename cannot replace a folder that has files in it, so the old one has to go first.
  fs::remove_all(destination, ec);
  if (ec) return filesError(ec);
  fs::rename(out, destination, ec);
  if (ec) return filesError(ec);
  return {};
}

}  // namespace tolva
