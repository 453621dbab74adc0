#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Result.h"
#include "extensions/CrxRefusal.h"

namespace tolva {

// A store package in the CRX3 format: "Cr24", version 3, a header length, a protocol-buffer header with
// the signed data and the RSA proofs, then the zip archive. Checked for the id the caller expects: both
// the id inside the signed data and the id of the key whose signature holds must be that id.
struct CrxPackage {
  // Header facts; every integer is unsigned 32-bit little-endian.
  static constexpr std::size_t prefixSize = 12;
  static constexpr std::uint32_t formatVersion = 3;
  // Field numbers read (only length-delimited fields are looked at; everything else is skipped).
  static constexpr std::uint64_t rsaProofField = 2;
  static constexpr std::uint64_t signedDataField = 10000;
  static constexpr std::uint64_t crxIdField = 1;
  static constexpr std::uint64_t proofKeyField = 1;
  static constexpr std::uint64_t proofSignatureField = 2;

  // The caller guarantees the four bytes are there.
  static std::uint32_t uint32At(std::string_view bytes, std::size_t offset);
  // The length-delimited fields of a protocol-buffer message, in order. Malformed data ends the list
  // early; that is never an error of its own.
  static std::vector<std::pair<std::uint64_t, std::string_view>> fields(std::string_view message);
  // Two letters a–p per byte, high nibble first.
  static std::string idFromBytes(std::string_view bytes);
  // The id a DER public key stands for: its SHA-256, the first 16 bytes as letters.
  static std::string idFromKey(std::string_view derKey);
  // RSA PKCS#1 v1.5 with SHA-256 over the message, by a DER SubjectPublicKeyInfo key.
  static bool verify(std::string_view derKey, std::string_view signature, std::string_view message);
  // What every proof signs: "CRX3 SignedData", a zero byte, the signed data's length, the signed data and
  // the archive.
  static std::string signedMessage(std::string_view signedData, std::string_view archive);

  // The zip archive inside (a view into the package given), or why the package is refused.
  static Result<std::string_view, CrxRefusal> open(std::string_view package, std::string_view expectedId);

  // Caps on what a package may unpack to.
  static constexpr std::int64_t maxUnpackedBytes = std::int64_t(512) << 20;
  static constexpr std::size_t maxEntries = 20000;
  // Unpacks the archive into a fresh private folder beside destination, checks that "manifest.json" is
  // at its top, then puts it in destination's place (an old destination is removed first). On a failure
  // destination is untouched and nothing else is left.
  static Result<void, CrxRefusal> unpack(std::string_view archive, const std::filesystem::path& destination);
};

}  // namespace tolva
