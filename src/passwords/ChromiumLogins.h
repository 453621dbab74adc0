#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "passwords/Login.h"
#include "platform/ChromiumSource.h"

namespace tolva {

// Saved passwords of a Chromium-family browser on Linux, read from each profile's "Login Data" through a
// private copy. Values starting "v10" are AES-128-CBC under a key from the fixed word "peanuts"; values
// starting "v11" under a key from the browser's "Safe Storage" secret in the Secret Service; others are
// plain text. Nothing of the other browser is changed. Synchronous: run it off the main thread.
class ChromiumLogins {
 public:
  using Key = std::string;  // 16 bytes

  struct Row {
    std::string origin;
    std::string user;
    std::string value;  // password_value as stored
    bool never = false;
    std::optional<double> used;  // seconds since 1970
  };

  enum class ImportError { none, unreadable };
  struct Found {
    std::vector<Login> logins;
    std::vector<std::string> never;  // hosts the person told that browser never to save for
    int neverRows = 0;               // never-save rows, counted and skipped
    int undecryptable = 0;           // rows whose value would not decrypt (a wrong secret, another scheme)
    int keyless = 0;                 // "v11" rows left unread: the keyring gave no secret for this browser
    int unreadProfiles = 0;          // profiles whose "Login Data" could not be copied, opened or queried
    ImportError trouble = ImportError::none;
  };

  // The 16-byte key of a passphrase: PBKDF2-HMAC-SHA1, salt "saltysalt", one iteration.
  static Key key(const std::string& passphrase);
  // The password of a stored value, or none. A decrypted text that is not UTF-8 but longer than 32
  // bytes starts with a 32-byte hash of the host (newer databases): the rest is the password.
  static std::optional<std::string> decrypt(const std::string& value, const Key& v10,
                                            const std::optional<Key>& v11);
  // The rows of one "Login Data"; none when it cannot be copied, opened or queried.
  static std::optional<std::vector<Row>> rows(const std::filesystem::path& file);
  // The store's host of an origin ("https://" assumed without a scheme); empty when there is none.
  static std::string hostOf(const std::string& origin);

  // Reads the "Safe Storage" secret of a browser; none when the keyring has none for it.
  using SecretLookup = std::function<std::optional<std::string>(const ChromiumSource&)>;
  static std::optional<std::string> safeStorage(const ChromiumSource& source);
  // Every profile's logins, one per host and user (the first profile's wins). A missing secret only
  // costs the "v11" rows, which are counted.
  static Found logins(const ChromiumSource& source, const SecretLookup& secret = safeStorage);
};

}  // namespace tolva
