/*
 * Checks detached signatures with OpenSSL, over bytes in memory or over a file, and hashes files
 * with SHA-256. A file is mapped and its bytes go to the in-memory check, so one path decides for
 * both. The calls share no state, and a file that does not open or a key that does not read comes
 * back as false or nothing.
 */
#include "updater/ReleaseSignature.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tolva {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, KeyFree> readKey(const std::string& pem) {
  // The BIO reads the string in place, so it is freed here while the string still lives; the key
  // does not need it any more.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return std::unique_ptr<EVP_PKEY, KeyFree>(key);
}

}  // namespace

bool ReleaseSignature::verify(const std::string& publicKeyPem, std::string_view data, std::string_view signature) {
  auto key = readKey(publicKeyPem);
  if (!key || signature.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context) return false;
  const int type = EVP_PKEY_get_base_id(key.get());
  const bool raw = type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448;
  // OpenSSL refuses a separate digest for Ed25519 and Ed448, so those get null.
  if (EVP_DigestVerifyInit(context.get(), nullptr, raw ? nullptr : EVP_sha256(), nullptr, key.get()) != 1) return false;
  // Only 1 is a match: 0 is a mismatch and a negative value an error, which a plain truth test
  // would accept.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

bool ReleaseSignature::verifyFile(const std::string& publicKeyPem, const std::filesystem::path& file,
                                  std::string_view signature) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Asked of the open descriptor, not the path, so the file tested is the file mapped.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  // mmap refuses a length of zero, so an empty file is checked as empty data.
  if (size == 0) {
    ::close(fd);
    return verify(publicKeyPem, {}, signature);
  }
  // The mapping outlives the descriptor, which can be closed at once.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return false;
  const bool good = verify(publicKeyPem, std::string_view(static_cast<const char*>(mapped), size), signature);
  ::munmap(mapped, size);
  return good;
}

std::optional<std::string> ReleaseSignature::sha256Hex(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually falls short and fails the stream, yet its bytes still count.
    const std::streamsize got = in.gcount();
    if (got > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
  }
  // Reaching the end sets eof and fail but not bad, so bad means a real read error.
  if (in.bad()) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

}  // namespace tolva
