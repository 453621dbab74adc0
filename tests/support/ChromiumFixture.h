#pragma once
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <TolvaPaths.h>

namespace tolva::test {

// The Chromium profile made for the import tests, and its browser's key.
inline const std::filesystem::path chromiumFixture = std::filesystem::path(TOLVA_TEST_FIXTURES) / "chromium";

inline const SecretSchema& chromiumSafeStorageSchema() {
  static const SecretSchema schema = {"chrome_libsecret_os_crypt_password_v2",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return schema;
}

// A "Safe Storage" secret, put where Chromium keeps it.
inline void keepChromiumSafeStorage(const std::string& secret) {
  ASSERT_TRUE(secret_password_store_sync(&chromiumSafeStorageSchema(), SECRET_COLLECTION_DEFAULT,
                                         "Chromium Safe Storage", secret.c_str(), nullptr, nullptr, "application",
                                         "chromium", nullptr));
}

// Chromium's own secret: the fixture's v11 rows need it.
inline void keepChromiumSafeStorage() {
  std::string secret;
  std::ifstream(chromiumFixture / "safe-storage.txt") >> secret;
  keepChromiumSafeStorage(secret);
}

// The keyring without that secret, as when Chromium kept its key elsewhere.
inline void forgetChromiumSafeStorage() {
  secret_password_clear_sync(&chromiumSafeStorageSchema(), nullptr, nullptr, "application", "chromium", nullptr);
  ASSERT_EQ(secret_password_lookup_sync(&chromiumSafeStorageSchema(), nullptr, nullptr, "application", "chromium",
                                        nullptr),
            nullptr);
}

// Tests run side by side in one session: each process keeps its temporary copies in a runtime folder of
// its own, so one test's copies in flight never read as another's leftovers.
inline bool usePrivateRuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string pattern = std::string(runtime && *runtime ? runtime : "/tmp") + "/tolva-test-runtime-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  return setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1) == 0;
}

}  // namespace tolva::test
