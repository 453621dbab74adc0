/*
 * Decodes one DER certificate with OpenSSL into plain strings, numbers and times. parse reads the
 * bytes once and hands the X509 to small helpers for names, dates, key and alternative names; they
 * copy what they read, so the result holds no pointer into OpenSSL memory. A missing name or key
 * leaves an empty string, but an unreadable date fails the whole parse. The Free types let
 * unique_ptr release the OpenSSL objects on every return path.
 */
#include "core/Certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace tolva {

namespace {

struct FreeX509 {
  void operator()(X509* x) const { X509_free(x); }
};
struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct FreeNames {
  void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
};

std::string nameLine(const X509_NAME* name) {
  if (!name) return "";
  std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
  if (!bio) return "";
  // One line, most specific part first, UTF-8 kept as it is.
  const unsigned long flags = (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_COMMA_PLUS;
  if (X509_NAME_print_ex(bio.get(), name, 0, flags) < 0) return "";
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no closing NUL and goes away with the
  // BIO, so the text is copied by its length.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 && data ? std::string(data, static_cast<std::size_t>(size)) : "";
}

std::string commonNameOf(const X509_NAME* name) {
  if (!name) return "";
  // The search starts after index -1, so with several CN entries the first in encoded order is
  // taken.
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at < 0) return "";
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
  unsigned char* utf8 = nullptr;
  // Converts whatever string type the entry uses and allocates the result, which has to be freed
  // with OPENSSL_free once copied.
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0 || !utf8) return "";
  std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return out;
}

std::optional<std::time_t> timeOf(const ASN1_TIME* time) {
  struct tm parts {};
  // ASN1_TIME_to_tm takes a null time to mean now, so a missing date has to be caught before the
  // call.
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
  // timegm reads the parts as UTC; mktime would shift them by the local time zone.
  return timegm(&parts);
}

std::string text(const ASN1_STRING* value) {
  if (!value) return "";
  // Copied by length, so a NUL byte inside a name stays visible in the result instead of cutting
  // it short.
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                     static_cast<std::size_t>(ASN1_STRING_length(value)));
}

std::string addressText(const ASN1_OCTET_STRING* ip) {
  const unsigned char* bytes = ASN1_STRING_get0_data(ip);
  const int length = ASN1_STRING_length(ip);
  char buffer[64] = {};
  if (length == 4) {
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buffer;
  }
  if (length == 16) {
    std::string out;
    for (int i = 0; i < 16; i += 2) {
      // Two bytes make one group without leading zeros: 0x0d and 0xb8 give 0xdb8, printed as
      // "db8". Runs of zero groups are written out, as in "2001:db8:0:0:0:0:0:1".
      std::snprintf(buffer, sizeof buffer, "%s%x", i ? ":" : "", (bytes[i] << 8) | bytes[i + 1]);
      out += buffer;
    }
    return out;
  }
  return "?";
}

std::vector<std::string> alternativeNamesOf(X509* x) {
  std::vector<std::string> out;
  // The decoded list is a new allocation that this function owns; it is null when the certificate
  // has no such extension or it can't be decoded.
  std::unique_ptr<GENERAL_NAMES, FreeNames> names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr)));
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    switch (name->type) {
      case GEN_DNS: out.push_back("DNS:" + text(name->d.dNSName)); break;
      case GEN_IPADD: out.push_back("IP:" + addressText(name->d.iPAddress)); break;
      case GEN_EMAIL: out.push_back("email:" + text(name->d.rfc822Name)); break;
      case GEN_URI: out.push_back("URI:" + text(name->d.uniformResourceIdentifier)); break;
      default: break;  // other kinds name no host a person would look for
    }
  }
  return out;
}

std::string keyKindOf(X509* x) {
  // A borrowed pointer that belongs to the certificate and must not be freed; null when OpenSSL
  // can't decode the key.
  EVP_PKEY* key = X509_get0_pubkey(x);
  if (!key) return "";
  const int bits = EVP_PKEY_get_bits(key);
  std::string kind;
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA: kind = "RSA"; break;
    case EVP_PKEY_EC: kind = "EC"; break;
    case EVP_PKEY_ED25519: kind = "Ed25519"; break;
    case EVP_PKEY_ED448: kind = "Ed448"; break;
    case EVP_PKEY_DSA: kind = "DSA"; break;
    default: kind = "Key"; break;
  }
  return bits > 0 ? kind + " " + std::to_string(bits) + " bits" : kind;
}

std::vector<std::uint8_t> digest(const std::vector<std::uint8_t>& der, const EVP_MD* kind) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(der.data(), der.size(), out, &size, kind, nullptr) != 1) return {};
  // Only the bytes the hash filled are kept: 32 of the buffer for SHA-256, 20 for SHA-1.
  return std::vector<std::uint8_t>(out, out + size);
}

}  // namespace

std::string Certificate::hexPairs(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ':';
    // The high half of the byte comes first: {0x0A, 0xFF} gives "0A:FF".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

std::string Certificate::utcText(std::time_t when) {
  struct tm parts {};
  if (!gmtime_r(&when, &parts)) return "";
  char buffer[40] = {};
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return buffer;
}

std::optional<Certificate> Certificate::parse(const std::vector<std::uint8_t>& der) {
  if (der.empty()) return std::nullopt;
  const unsigned char* at = der.data();
  // d2i_X509 moves `at` past the bytes it used, which is why it gets its own pointer: der.data()
  // is still needed to tell whether the whole input was read.
  std::unique_ptr<X509, FreeX509> x(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
  // Trailing bytes mean these were not the bytes of one certificate.
  if (!x || at != der.data() + der.size()) return std::nullopt;
  Certificate c;
  c.subject = nameLine(X509_get_subject_name(x.get()));
  c.issuer = nameLine(X509_get_issuer_name(x.get()));
  c.commonName = commonNameOf(X509_get_subject_name(x.get()));
  c.issuerCommonName = commonNameOf(X509_get_issuer_name(x.get()));
  // X.509 counts versions from zero, so a stored 2 means version 3.
  c.version = static_cast<int>(X509_get_version(x.get())) + 1;
  if (const ASN1_INTEGER* serial = X509_get0_serialNumber(x.get())) {
    const unsigned char* bytes = ASN1_STRING_get0_data(serial);
    // The data is the number's magnitude without the DER sign byte: a serial encoded as 00 9F
    // shows as "9F".
    c.serial = hexPairs(std::vector<std::uint8_t>(bytes, bytes + ASN1_STRING_length(serial)));
  }
  auto from = timeOf(X509_get0_notBefore(x.get()));
  auto until = timeOf(X509_get0_notAfter(x.get()));
  if (!from || !until) return std::nullopt;
  c.notBefore = *from;
  c.notAfter = *until;
  c.alternativeNames = alternativeNamesOf(x.get());
  c.keyKind = keyKindOf(x.get());
  const int signature = X509_get_signature_nid(x.get());
  if (const char* name = signature != NID_undef ? OBJ_nid2ln(signature) : nullptr) c.signatureAlgorithm = name;
  c.sha256 = hexPairs(digest(der, EVP_sha256()));
  c.sha1 = hexPairs(digest(der, EVP_sha1()));
  // Only the names are compared. No signature is verified, so true does not prove that the
  // certificate signed itself.
  c.selfIssued = X509_NAME_cmp(X509_get_subject_name(x.get()), X509_get_issuer_name(x.get())) == 0;
  return c;
}

}  // namespace tolva
