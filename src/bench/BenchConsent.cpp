/*
 * Keeps a yes-or-no mark in the Secret Service: granting stores an item, revoking clears it, and
 * asking looks for it without reading its content. The three steps meet on the same item through
 * one schema and the same two attributes, service and account. Each keyring call blocks and runs
 * inside Vault::inTurn, and its result is read right after that returns.
 */
#include "bench/BenchConsent.h"

#include <libsecret/secret.h>

#include "core/Storage.h"
#include "passwords/Vault.h"

namespace tolva {

namespace {

// SECRET_SCHEMA_DONT_MATCH_NAME makes service and account alone decide which item matches. The
// entry with the null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema value = {
      "app.tolva.browser.bench",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

}  // namespace

std::string BenchConsent::account() {
  if (!Storage::isProbe()) return "consent";
  // A test run without a probe name uses "consent (test)".
  return "consent (" + Storage::probeName().value_or("test") + ")";
}

bool BenchConsent::has() {
  GError* error = nullptr;
  const std::string who = account();
  gchar* found = nullptr;
  Vault::inTurn([&] {
    found = secret_password_lookup_sync(schema(), nullptr, &error, "service", service, "account", who.c_str(), nullptr);
  });
  const bool present = found != nullptr && error == nullptr;
  // The secret is libsecret's own memory, so it goes back through secret_password_free.
  if (found) secret_password_free(found);
  if (error) g_error_free(error);
  return present;
}

bool BenchConsent::grant() {
  GError* error = nullptr;
  const std::string who = account();
  const std::string label = Storage::isProbe() ? "Tolva automation consent (" + Storage::probeName().value_or("test") + ")"
                                               : "Tolva automation consent";
  gboolean stored = false;
  Vault::inTurn([&] {
    stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), "on", nullptr, &error,
                                        "service", service, "account", who.c_str(), nullptr);
  });
  if (!stored || error) {
    g_warning("Bench: the switch left no mark (%d)", error ? error->code : -1);
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

void BenchConsent::revoke() {
  GError* error = nullptr;
  const std::string who = account();
  Vault::inTurn(
      [&] { secret_password_clear_sync(schema(), nullptr, &error, "service", service, "account", who.c_str(), nullptr); });
  if (error) g_error_free(error);
}

}  // namespace tolva
