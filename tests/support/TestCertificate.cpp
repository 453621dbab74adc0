/*
 * Makes a key and an X.509 certificate in memory and keeps them as PEM text and DER bytes. Both
 * constructors go through make, which fills in the names and dates, adds the alternative names,
 * signs, and exports. An issuer is read back from its own PEM text, so it must be fully made
 * before it signs another certificate.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tolva::test {

namespace {

std::string pemOf(BIO* bio) {
  char* data = nullptr;
  // The data still belongs to the BIO, so it is copied into the string before the caller frees the
  // BIO.
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

void addEntry(X509_NAME* name, const char* field, const std::string& value) {
  if (value.empty()) return;
  X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                             -1, 0);
}

}  // namespace

TestCertificate::TestCertificate(const Fields& fields) { make(fields, nullptr); }

TestCertificate::TestCertificate(const Fields& fields, const TestCertificate& issuer) { make(fields, &issuer); }

void TestCertificate::make(const Fields& fields, const TestCertificate* issuer) {
  EVP_PKEY* key = fields.rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("no test key");
  X509* x = X509_new();
  // The version counts from zero: 2 means X.509 version 3, the one that may carry extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), fields.serial);
  X509_gmtime_adj(X509_getm_notBefore(x), fields.validFrom);
  // With the defaults the certificate is valid from 60 seconds ago until 3540 seconds from now.
  X509_gmtime_adj(X509_getm_notAfter(x), fields.validFrom + fields.validFor);
  X509_set_pubkey(x, key);
  X509_NAME* subject = X509_get_subject_name(x);
  addEntry(subject, "CN", fields.commonName);
  addEntry(subject, "O", fields.organisation);
  // Self-signed, these two are only other names for key and x; with an issuer they are objects of
  // their own, which is why they are freed only in that case.
  EVP_PKEY* signer = key;
  X509* issuerCertificate = x;
  if (issuer) {
    BIO* in = BIO_new_mem_buf(issuer->keyPem.data(), static_cast<int>(issuer->keyPem.size()));
    signer = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    in = BIO_new_mem_buf(issuer->certificatePem.data(), static_cast<int>(issuer->certificatePem.size()));
    issuerCertificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    X509_set_issuer_name(x, X509_get_subject_name(issuerCertificate));
  } else {
    X509_set_issuer_name(x, subject);
  }
  if (!fields.alternativeNames.empty()) {
    std::string san;
    for (const auto& name : fields.alternativeNames) san += (san.empty() ? "" : ",") + name;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuerCertificate, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
    if (ext) {
      X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  // The signature covers the names, dates and extensions, so signing comes after the last of them
  // is set.
  X509_sign(x, signer, EVP_sha256());

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  certificatePem = pemOf(bio);
  BIO_free(bio);
  bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  keyPem = pemOf(bio);
  BIO_free(bio);
  unsigned char* out = nullptr;
  const int length = i2d_X509(x, &out);
  if (length > 0) der.assign(out, out + length);
  OPENSSL_free(out);

  if (issuer) {
    EVP_PKEY_free(signer);
    X509_free(issuerCertificate);
  }
  X509_free(x);
  EVP_PKEY_free(key);
}

}  // namespace tolva::test
