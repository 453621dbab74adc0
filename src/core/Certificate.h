#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// The readable fields of one X.509 certificate, taken from its DER bytes. Nothing is trusted or checked
// here: the fields are what the certificate says about itself.
class Certificate {
 public:
  // The certificate in the DER bytes, or nothing when they are not exactly one certificate.
  static std::optional<Certificate> parse(const std::vector<std::uint8_t>& der);

  // Names as one line in RFC 2253 order, most specific part first for a usual certificate
  // ("CN=example.org,O=Example,C=DE").
  std::string subject;
  std::string issuer;
  std::string commonName;        // the subject's CN; empty when it has none
  std::string issuerCommonName;  // the issuer's CN; empty when it has none
  std::string serial;            // hex, upper-case, pairs joined by ':'
  int version = 0;               // 1, 2 or 3
  std::time_t notBefore = 0;     // seconds since 1970, UTC
  std::time_t notAfter = 0;
  // Subject alternative names as "DNS:name", "IP:address", "email:…" or "URI:…".
  std::vector<std::string> alternativeNames;
  std::string keyKind;           // "RSA 2048 bits", "EC 256 bits", …
  std::string signatureAlgorithm;  // "sha256WithRSAEncryption", "ecdsa-with-SHA256", …
  std::string sha256;            // fingerprints of the DER bytes: hex, upper-case, pairs joined by ':'
  std::string sha1;
  bool selfIssued = false;       // subject and issuer are the same name

  // A time as "2026-12-15 19:30:00 UTC".
  static std::string utcText(std::time_t when);
  // Bytes as upper-case hex pairs joined by ':'.
  static std::string hexPairs(const std::vector<std::uint8_t>& bytes);
};

}  // namespace tolva
