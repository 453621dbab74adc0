/*
 * Makes what a test of updates needs: Ed25519 key pairs, signatures, manifests and archives. Keys
 * travel as PEM text, so signing parses the private key again at each call. Both archive makers
 * write through addEntry: tarFolder takes its entries from files on disk, tarEntries from a list
 * whose paths are stored as given and which can also hold symbolic links.
 */
#include "ReleaseKit.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "updater/ReleaseSignature.h"

namespace tolva::test {

namespace fs = std::filesystem;

namespace {

// The memory BIO owns the bytes and does not end them with a zero, so they are copied out by size
// before it is freed.
std::string pemOf(EVP_PKEY* key, bool isPrivate) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (isPrivate) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  else PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(size));
  BIO_free(bio);
  return out;
}

void addEntry(struct archive* writer, const std::string& name, const std::string& text, mode_t type, int perm,
              const std::string& link = "") {
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, type);
  archive_entry_set_perm(entry, perm);
  if (type == AE_IFLNK) archive_entry_set_symlink(entry, link.c_str());
  // The header carries the size, so it is set before the header is written; folders and links have
  // no data and state 0.
  archive_entry_set_size(entry, type == AE_IFREG ? static_cast<la_int64_t>(text.size()) : 0);
  archive_write_header(writer, entry);
  if (type == AE_IFREG && !text.empty()) archive_write_data(writer, text.data(), text.size());
  archive_entry_free(entry);
}

}  // namespace

ReleaseKit::Keys ReleaseKit::makeKeys() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  Keys keys{pemOf(key, true), pemOf(key, false)};
  EVP_PKEY_free(key);
  return keys;
}

std::string ReleaseKit::sign(const Keys& keys, std::string_view data) {
  BIO* bio = BIO_new_mem_buf(keys.privatePem.data(), static_cast<int>(keys.privatePem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // No digest is named because Ed25519 does its own hashing; it also signs the whole message in
  // one call, without update steps.
  EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
  size_t size = 0;
  // Without a buffer this only asks for the signature's length, 64 bytes for Ed25519; the second
  // call writes the signature.
  EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string out(size, '\0');
  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(out.data()), &size,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size());
  out.resize(size);
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return out;
}

std::string ReleaseKit::readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReleaseKit::writeFile(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void ReleaseKit::writeManifest(const fs::path& folder, const std::string& id, const std::string& version, long long build) {
  writeFile(folder / "release.json", nlohmann::json{{"id", id}, {"version", version}, {"build", build}}.dump());
}

void ReleaseKit::tarFolder(const fs::path& root, const fs::path& archivePath) {
  struct archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_filename(writer, archivePath.c_str());
  // Each entry sits under the folder's own name: with the root /tmp/app, bin/run is stored as
  // app/bin/run. A root ending in a slash would leave this name empty.
  const std::string top = root.filename().string();
  addEntry(writer, top + "/", "", AE_IFDIR, 0755);
  std::vector<fs::path> items;
  for (const auto& item : fs::recursive_directory_iterator(root)) items.push_back(item.path());
  // Directory iteration has no fixed order; sorting makes the archive's order repeatable and puts
  // a folder before what it holds.
  std::sort(items.begin(), items.end());
  for (const auto& item : items) {
    const std::string name = top + "/" + fs::relative(item, root).string();
    if (fs::is_directory(item)) {
      addEntry(writer, name + "/", "", AE_IFDIR, 0755);
    } else {
      // Of the file's mode only the owner's execute bit counts: 0700 is stored as 0755, 0600 as
      // 0644.
      const bool exec = (fs::status(item).permissions() & fs::perms::owner_exec) != fs::perms::none;
      addEntry(writer, name, readFile(item), AE_IFREG, exec ? 0755 : 0644);
    }
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

void ReleaseKit::tarEntries(const std::vector<Entry>& entries, const fs::path& archivePath) {
  struct archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  // Compressed as releases are published.
  if (archivePath.extension() == ".xz") archive_write_add_filter_xz(writer);
  // Format and filter have to be chosen before the archive is opened. Only the last suffix
  // decides: app.tar.xz is compressed, app.tar is not.
  archive_write_open_filename(writer, archivePath.c_str());
  for (const auto& e : entries) {
    // The link flag wins over the path's form, and the text is then the link's target. Otherwise
    // "lib/" makes a folder, whose text is ignored, and "lib" a file.
    if (e.link) addEntry(writer, e.path, "", AE_IFLNK, 0777, e.text);
    else if (!e.path.empty() && e.path.back() == '/') addEntry(writer, e.path, "", AE_IFDIR, 0755);
    else addEntry(writer, e.path, e.text, AE_IFREG, e.executable ? 0755 : 0644);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

std::string ReleaseKit::sha256Hex(const fs::path& file) { return ReleaseSignature::sha256Hex(file).value_or(""); }

}  // namespace tolva::test
