#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace tolva::test {

// Store packages made at test time: RSA keys, zip archives of given entries, and CRX3 containers whose
// header can be bent in the ways a refusal test needs.
struct CrxKit {
  // An RSA key pair (2048 bits) with its public key as DER SubjectPublicKeyInfo.
  struct Key {
    std::shared_ptr<EVP_PKEY> pair;
    std::string der;
    std::string id() const;  // the extension id this key stands for
  };
  static Key makeKey();
  static std::string sign(const Key& key, std::string_view message);
  // The private key as PKCS#8 PEM, the form Chromium's packer takes.
  static std::string privatePem(const Key& key);

  // One zip entry: a path and its bytes; a path ending in "/" is a folder; `link` makes a symbolic link
  // to the text, `hardlink` a hard link to it; `mode` is the stored permission bits.
  struct Entry {
    std::string path;
    std::string text;
    bool link = false;
    bool hardlink = false;
    unsigned mode = 0644;
    unsigned type = 0;  // a file type of its own (a device, a pipe); 0: from the fields above
  };
  static std::string zip(const std::vector<Entry>& entries);
  // The same as a tar archive, which can also carry hard links, devices and pipes.
  static std::string tar(const std::vector<Entry>& entries);
  // A small working extension: a manifest with the name, version and permissions given, and a script.
  static std::string extensionZip(const std::string& name, const std::string& version,
                                  const std::vector<std::string>& permissions = {});

  // Protocol-buffer pieces.
  static std::string varint(std::uint64_t value);
  static std::string field(std::uint64_t number, std::string_view bytes);  // length-delimited

  struct Proof {
    const Key* key = nullptr;
    bool badSignature = false;  // signs other bytes
  };
  // The CRX3 of an archive: signed data holding the crx id (16 bytes; crxIdBytes replaces it when not
  // empty), then the proofs in order, each signing the proper message unless told not to.
  static std::string package(std::string_view archive, const std::string& id, const std::vector<Proof>& proofs,
                             std::string crxIdBytes = {});
  // The usual case: signed by the key, for its own id.
  static std::string package(std::string_view archive, const Key& key);
  // The 16 bytes an id stands for.
  static std::string idBytes(const std::string& id);
  // "Cr24", version, header length and header as given, then the archive.
  static std::string container(std::uint32_t version, std::uint32_t headerLength, std::string_view header,
                               std::string_view archive);
};

}  // namespace tolva::test
