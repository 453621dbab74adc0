#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tolva::test {

// A certificate with its private key made for one test: self-signed unless an issuer is given.
struct TestCertificate {
  struct Fields {
    std::string commonName = "tolva.test";
    std::string organisation;           // no O entry when empty
    std::vector<std::string> alternativeNames = {"IP:127.0.0.1", "DNS:tolva.test"};  // OpenSSL's form
    long serial = 1;
    long validFrom = -60;               // seconds from now
    long validFor = 3600;               // seconds after validFrom + now
    bool rsa = false;                   // RSA 2048 instead of EC P-256
  };

  // Self-signed.
  explicit TestCertificate(const Fields& fields);
  // Signed by `issuer`'s key, with its subject as issuer name.
  TestCertificate(const Fields& fields, const TestCertificate& issuer);

  std::string certificatePem;
  std::string keyPem;
  std::vector<std::uint8_t> der;

 private:
  void make(const Fields& fields, const TestCertificate* issuer);
};

}  // namespace tolva::test
