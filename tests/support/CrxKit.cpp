/*
 * Builds CRX3 packages in memory, from the key pair to the finished container. The archive
 * functions turn entries into zip or tar bytes, and `package` wraps such bytes: it packs the crx
 * id as signed data, has `sign` sign the message made from that and the archive, nests each key
 * and signature through `field`, and hands the header to `container`. No state is kept between
 * calls.
 */
#include "CrxKit.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "extensions/CrxPackage.h"

namespace tolva::test {

std::string CrxKit::Key::id() const { return CrxPackage::idFromKey(der); }

CrxKit::Key CrxKit::makeKey() {
  EVP_PKEY* raw = EVP_RSA_gen(2048);
  if (!raw) throw std::runtime_error("no RSA key");
  Key key;
  key.pair = std::shared_ptr<EVP_PKEY>(raw, EVP_PKEY_free);
  unsigned char* der = nullptr;
  // With a null output pointer OpenSSL allocates the DER buffer itself, so the bytes are copied
  // out and the buffer is released with OPENSSL_free.
  const int length = i2d_PUBKEY(raw, &der);
  key.der.assign(reinterpret_cast<const char*>(der), length);
  OPENSSL_free(der);
  return key;
}

std::string CrxKit::privatePem(const Key& key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key.pair.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The memory belongs to the BIO, so it is copied before BIO_free.
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  return pem;
}

std::string CrxKit::sign(const Key& key, std::string_view message) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_PKEY_CTX* keyContext = nullptr;
  EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, key.pair.get());
  EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING);
  size_t length = 0;
  // The first call, without a buffer, only asks for the largest signature size; the second signs
  // and sets the length really written, which the resize applies.
  EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  std::string signature(length, '\0');
  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                 reinterpret_cast<const unsigned char*>(message.data()), message.size());
  signature.resize(length);
  EVP_MD_CTX_free(context);
  return signature;
}

namespace {

std::string archiveOf(const std::vector<CrxKit::Entry>& entries, bool zip) {
  struct archive* writer = archive_write_new();
  if (zip)
    archive_write_set_format_zip(writer);
  else
    archive_write_set_format_pax_restricted(writer);
  // The whole archive must fit in these 16 MiB: the memory writer does not grow the buffer.
  std::vector<char> buffer(16 << 20);
  size_t used = 0;
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& item : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    const bool folder = !item.path.empty() && item.path.back() == '/';
    // An explicit type wins over `link`, `hardlink` and a trailing slash, and such an entry
    // carries no data.
    if (item.type) {
      archive_entry_set_filetype(entry, item.type);
      archive_entry_set_perm(entry, item.mode);
    } else if (item.link) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, item.text.c_str());
      archive_entry_set_perm(entry, 0777);
    } else if (item.hardlink) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, item.text.c_str());
      archive_entry_set_perm(entry, item.mode);
    } else if (folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, item.mode);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.text.size()));
    }
    archive_write_header(writer, entry);
    if (!folder && !item.link && !item.hardlink && !item.type) archive_write_data(writer, item.text.data(), item.text.size());
    archive_entry_free(entry);
  }
  // Closing writes the archive's trailing records and so can still raise `used`; the string is
  // made only afterwards.
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

}  // namespace

std::string CrxKit::zip(const std::vector<Entry>& entries) { return archiveOf(entries, true); }

std::string CrxKit::tar(const std::vector<Entry>& entries) { return archiveOf(entries, false); }

std::string CrxKit::extensionZip(const std::string& name, const std::string& version,
                                 const std::vector<std::string>& permissions) {
  nlohmann::json manifest = {{"manifest_version", 3},
                             {"name", name},
                             {"version", version},
                             {"permissions", permissions},
                             {"background", {{"service_worker", "worker.js"}}}};
  return zip({{"manifest.json", manifest.dump()}, {"worker.js", "self.ready = true;\n"}});
}

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02. The loop
// body runs once even for 0, which gives a single zero byte.
std::string CrxKit::varint(std::uint64_t value) {
  std::string out;
  do {
    std::uint8_t byte = value & 0x7f;
    value >>= 7;
    if (value) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value);
  return out;
}

// The tag is the number shifted left by three with wire type 2, so field 1 starts with 0A and
// field 10000 with 82 F1 04.
std::string CrxKit::field(std::uint64_t number, std::string_view bytes) {
  return varint((number << 3) | 2) + varint(bytes.size()) + std::string(bytes);
}

// Each pair of letters from a to p makes one byte, high half first: "bc" gives 12 in hex. A last
// unpaired letter is dropped.
std::string CrxKit::idBytes(const std::string& id) {
  std::string bytes;
  for (size_t i = 0; i + 1 < id.size(); i += 2)
    bytes += static_cast<char>(((id[i] - 'a') << 4) | (id[i + 1] - 'a'));
  return bytes;
}

// Both numbers are written as four bytes, lowest first, so version 3 is 03 00 00 00. The length is
// not compared with the header, which lets a caller state a wrong one.
std::string CrxKit::container(std::uint32_t version, std::uint32_t headerLength, std::string_view header,
                              std::string_view archive) {
  std::string out = "Cr24";
  for (std::uint32_t value : {version, headerLength})
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  out.append(header);
  out.append(archive);
  return out;
}

std::string CrxKit::package(std::string_view archive, const std::string& id, const std::vector<Proof>& proofs,
                            std::string crxIdBytes) {
  if (crxIdBytes.empty()) crxIdBytes = idBytes(id);
  const std::string signedData = field(1, crxIdBytes);
  const std::string message = CrxPackage::signedMessage(signedData, archive);
  std::string header;
  for (const auto& proof : proofs) {
    // One extra byte in the message yields a well-formed signature that does not match the
    // package.
    const std::string signature = sign(*proof.key, proof.badSignature ? message + "x" : message);
    header += field(2, field(1, proof.key->der) + field(2, signature));
  }
  header += field(10000, signedData);
  return container(3, static_cast<std::uint32_t>(header.size()), header, archive);
}

std::string CrxKit::package(std::string_view archive, const Key& key) {
  return package(archive, key.id(), {{&key, false}});
}

}  // namespace tolva::test
