#include "passwords/ChromiumLogins.h"

#include <glib.h>
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <set>

#include "passwords/Vault.h"
#include "platform/CopiedDatabase.h"

namespace tolva {

namespace {

bool utf8(const std::string& s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

std::optional<std::string> aes(const std::string& cipher, const std::string& key) {
  static const unsigned char iv[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (cipher.empty() || cipher.size() % 16 != 0 || key.size() != 16) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return std::nullopt;
  std::string plain(cipher.size() + 16, '\0');
  int n = 0, tail = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                              reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  plain.resize(static_cast<size_t>(n + tail));
  return plain;
}

std::string column(sqlite3_stmt* s, int i) {
  const void* blob = sqlite3_column_blob(s, i);
  const int bytes = sqlite3_column_bytes(s, i);
  return blob ? std::string(static_cast<const char*>(blob), static_cast<size_t>(bytes)) : "";
}

}  // namespace

ChromiumLogins::Key ChromiumLogins::key(const std::string& passphrase) {
  std::string out(16, '\0');
  static const unsigned char salt[] = "saltysalt";
  PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), salt, 9, 1, 16,
                         reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::optional<std::string> ChromiumLogins::decrypt(const std::string& value, const Key& v10,
                                                   const std::optional<Key>& v11) {
  const bool isV10 = value.size() > 3 && value.compare(0, 3, "v10") == 0;
  const bool isV11 = value.size() > 3 && value.compare(0, 3, "v11") == 0;
  if (!isV10 && !isV11) {
    if (!utf8(value)) return std::nullopt;
    return value;
  }
  if (isV11 && !v11) return std::nullopt;
  auto plain = aes(value.substr(3), isV10 ? v10 : *v11);
  if (!plain) return std::nullopt;
  if (utf8(*plain)) return plain;
  if (plain->size() > 32) {
    std::string rest = plain->substr(32);
    if (utf8(rest)) return rest;
  }
  return std::nullopt;
}

std::optional<std::vector<ChromiumLogins::Row>> ChromiumLogins::rows(const std::filesystem::path& file) {
  CopiedDatabase copy(file);
  if (!copy.db()) return std::nullopt;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(copy.db(),
                         "SELECT origin_url, username_value, password_value, blacklisted_by_user, date_last_used\n"
                         "FROM logins",
                         -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return std::nullopt;
  }
  std::vector<Row> out;
  int step;
  while ((step = sqlite3_step(s)) == SQLITE_ROW) {
    Row row{column(s, 0), column(s, 1), column(s, 2), sqlite3_column_int(s, 3) != 0, std::nullopt};
    const sqlite3_int64 used = sqlite3_column_int64(s, 4);
    if (used >= 1) row.used = ChromiumSource::secondsSince1970(used);
    out.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  if (step != SQLITE_DONE) return std::nullopt;
  return out;
}

std::string ChromiumLogins::hostOf(const std::string& origin) {
  size_t a = origin.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  std::string text = origin.substr(a, origin.find_last_not_of(" \t") - a + 1);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return "";
  const std::string scheme = g_uri_get_scheme(uri);
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  // Passwords of apps ("android://") and other schemes have no site to fill.
  if (scheme != "http" && scheme != "https") return "";
  return Login::hostForm(host);
}

std::optional<std::string> ChromiumLogins::safeStorage(const ChromiumSource& source) {
  static const SecretSchema schema = {"chrome_libsecret_os_crypt_password_v2",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  GError* error = nullptr;
  gchar* secret = nullptr;
  Vault::inTurn([&] {
    secret = secret_password_lookup_sync(&schema, nullptr, &error, "application", source.application.c_str(), nullptr);
  });
  if (error) g_error_free(error);  // nothing of it is logged
  if (!secret) return std::nullopt;
  std::string out = secret;
  secret_password_free(secret);
  if (out.empty()) return std::nullopt;
  return out;
}

ChromiumLogins::Found ChromiumLogins::logins(const ChromiumSource& source, const SecretLookup& secret) {
  Found found;
  const Key v10 = key("peanuts");
  std::optional<Key> v11;
  bool asked = false;
  std::set<std::string> taken;
  bool anyRead = false;
  for (const auto& profile : source.profiles()) {
    auto read = rows(profile.folder / "Login Data");
    if (!read) {
      ++found.unreadProfiles;
      continue;
    }
    anyRead = true;
    for (const auto& row : *read) {
      const std::string host = hostOf(row.origin);
      if (host.empty()) continue;
      if (row.never) {
        found.never.push_back(host);
        ++found.neverRows;
        continue;
      }
      // The secret is asked for once, and only when a row needs it.
      const bool needsSecret = row.value.size() > 3 && row.value.compare(0, 3, "v11") == 0;
      if (!asked && needsSecret) {
        asked = true;
        if (auto passphrase = secret ? secret(source) : std::nullopt) v11 = key(*passphrase);
      }
      auto password = decrypt(row.value, v10, v11);
      if (!password) {
        if (needsSecret && !v11)
          ++found.keyless;
        else if (!row.value.empty())
          ++found.undecryptable;
        continue;
      }
      if (password->empty()) continue;
      Login login{host, row.user, *password, row.used, g_ascii_strncasecmp(row.origin.c_str(), "http://", 7) == 0};
      if (!taken.insert(login.id()).second) continue;
      found.logins.push_back(std::move(login));
    }
  }
  if (!anyRead) found.trouble = ImportError::unreadable;
  return found;
}

}  // namespace tolva
