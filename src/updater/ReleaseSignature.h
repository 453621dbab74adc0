#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// Detached signatures of the feed and of release archives, checked against the public key that the
// running copy carries as a setting. Only a key given here is trusted; nothing unsigned passes.
struct ReleaseSignature {
  // The project's release key (Ed25519, PEM); the setting "update.key" replaces it.
  static constexpr const char* builtInKey =
      "-----BEGIN PUBLIC KEY-----\n"
      "MCowBQYDK2VwAyEAuXC+N3PxBlmt8DbgblZ2CuhWZeD4j8a9unbnsSQZ8uY=\n"
      "-----END PUBLIC KEY-----\n";
  static constexpr const char* keySetting = "update.key";

  // Whether `signature` is the key's signature over `data`. Ed25519 keys sign the bytes themselves;
  // RSA and EC keys a SHA-256 digest of them. A key that does not read fails.
  static bool verify(const std::string& publicKeyPem, std::string_view data, std::string_view signature);
  // The same over a file's bytes (mapped, not read into memory).
  static bool verifyFile(const std::string& publicKeyPem, const std::filesystem::path& file, std::string_view signature);
  // The file's SHA-256 as 64 lower-case hex digits, read in pieces of at most 1 MiB.
  static std::optional<std::string> sha256Hex(const std::filesystem::path& file);
};

}  // namespace tolva
