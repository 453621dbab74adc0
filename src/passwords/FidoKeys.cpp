#include "passwords/FidoKeys.h"

#include <fido.h>
#include <glib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "passwords/CborCursor.h"
#include "passwords/CborWriter.h"
#include "platform/SystemLibrary.h"

namespace tolva {

// One request from start to its outcome; shared with the worker thread.
struct FidoKeys::Run {
  SecurityKeyRequest request;
  std::function<void(Outcome)> done;
  std::mutex lock;
  fido_dev_t* device = nullptr;  // open while the key is being asked
  std::atomic<bool> cancelled{false};
  bool told = false;  // the outcome went out (main thread)
};

namespace {

using Outcome = SecurityKeys::Outcome;

// libfido2, opened when a key is first asked for (it brings the USB and crypto libraries with it); the
// types are its header's.
struct Fido {
  SystemLibrary library{"libfido2.so.1"};
  TOLVA_LIBRARY_FUNCTION(fido_init);
  TOLVA_LIBRARY_FUNCTION(fido_assert_allow_cred);
  TOLVA_LIBRARY_FUNCTION(fido_assert_authdata_len);
  TOLVA_LIBRARY_FUNCTION(fido_assert_authdata_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_assert_count);
  TOLVA_LIBRARY_FUNCTION(fido_assert_free);
  TOLVA_LIBRARY_FUNCTION(fido_assert_id_len);
  TOLVA_LIBRARY_FUNCTION(fido_assert_id_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_assert_new);
  TOLVA_LIBRARY_FUNCTION(fido_assert_set_clientdata_hash);
  TOLVA_LIBRARY_FUNCTION(fido_assert_set_rp);
  TOLVA_LIBRARY_FUNCTION(fido_assert_set_up);
  TOLVA_LIBRARY_FUNCTION(fido_assert_set_uv);
  TOLVA_LIBRARY_FUNCTION(fido_assert_sig_len);
  TOLVA_LIBRARY_FUNCTION(fido_assert_sig_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_assert_user_id_len);
  TOLVA_LIBRARY_FUNCTION(fido_assert_user_id_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_cred_attstmt_len);
  TOLVA_LIBRARY_FUNCTION(fido_cred_attstmt_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_cred_authdata_raw_len);
  TOLVA_LIBRARY_FUNCTION(fido_cred_authdata_raw_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_cred_exclude);
  TOLVA_LIBRARY_FUNCTION(fido_cred_fmt);
  TOLVA_LIBRARY_FUNCTION(fido_cred_free);
  TOLVA_LIBRARY_FUNCTION(fido_cred_id_len);
  TOLVA_LIBRARY_FUNCTION(fido_cred_id_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_cred_new);
  TOLVA_LIBRARY_FUNCTION(fido_cred_set_clientdata_hash);
  TOLVA_LIBRARY_FUNCTION(fido_cred_set_rk);
  TOLVA_LIBRARY_FUNCTION(fido_cred_set_rp);
  TOLVA_LIBRARY_FUNCTION(fido_cred_set_type);
  TOLVA_LIBRARY_FUNCTION(fido_cred_set_user);
  TOLVA_LIBRARY_FUNCTION(fido_cred_set_uv);
  TOLVA_LIBRARY_FUNCTION(fido_dev_cancel);
  TOLVA_LIBRARY_FUNCTION(fido_dev_close);
  TOLVA_LIBRARY_FUNCTION(fido_dev_free);
  TOLVA_LIBRARY_FUNCTION(fido_dev_get_assert);
  TOLVA_LIBRARY_FUNCTION(fido_dev_has_pin);
  TOLVA_LIBRARY_FUNCTION(fido_dev_info_free);
  TOLVA_LIBRARY_FUNCTION(fido_dev_info_manifest);
  TOLVA_LIBRARY_FUNCTION(fido_dev_info_new);
  TOLVA_LIBRARY_FUNCTION(fido_dev_info_path);
  TOLVA_LIBRARY_FUNCTION(fido_dev_info_ptr);
  TOLVA_LIBRARY_FUNCTION(fido_dev_make_cred);
  TOLVA_LIBRARY_FUNCTION(fido_dev_new);
  TOLVA_LIBRARY_FUNCTION(fido_dev_open);

  Fido() {
    if (library.usable())
      fido_init(0);
    else
      g_warning("Security keys cannot be used: %s", library.problem().c_str());
  }
};

Fido& fido() {
  static Fido library;
  return library;
}

// Runs `work` on the main loop.
void onMain(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  }, held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

fido_opt_t option(SecurityKeyRequest::Preference preference) {
  switch (preference) {
    case SecurityKeyRequest::Preference::required: return FIDO_OPT_TRUE;
    case SecurityKeyRequest::Preference::discouraged: return FIDO_OPT_OMIT;
    case SecurityKeyRequest::Preference::preferred: break;
  }
  return FIDO_OPT_OMIT;
}

// The path of the first key plugged in, if any.
std::optional<std::string> firstKey() {
  if (!fido().library.usable()) return std::nullopt;
  fido_dev_info_t* list = fido().fido_dev_info_new(16);
  size_t found = 0;
  std::optional<std::string> path;
  if (list && fido().fido_dev_info_manifest(list, 16, &found) == FIDO_OK && found > 0)
    if (const char* p = fido().fido_dev_info_path(fido().fido_dev_info_ptr(list, 0))) path = p;
  fido().fido_dev_info_free(&list, 16);
  return path;
}

Outcome make(fido_dev_t* device, const SecurityKeyRequest& r, const char* pin) {
  Outcome outcome;
  for (long long algorithm : r.algorithms) {
    if (algorithm != COSE_ES256 && algorithm != COSE_EDDSA && algorithm != COSE_RS256 && algorithm != COSE_ES384)
      continue;  // libfido2 knows no other
    fido_cred_t* cred = fido().fido_cred_new();
    fido().fido_cred_set_type(cred, static_cast<int>(algorithm));
    fido().fido_cred_set_clientdata_hash(cred, r.clientDataHash.data(), r.clientDataHash.size());
    fido().fido_cred_set_rp(cred, r.rpId.c_str(), nullptr);
    fido().fido_cred_set_user(cred, r.userId.data(), r.userId.size(), r.userName.c_str(), r.displayName.c_str(), nullptr);
    fido().fido_cred_set_rk(cred, r.residentKey == SecurityKeyRequest::Preference::required ? FIDO_OPT_TRUE : FIDO_OPT_OMIT);
    fido().fido_cred_set_uv(cred, pin ? FIDO_OPT_OMIT : option(r.userVerification));
    for (const auto& excluded : r.credentials) fido().fido_cred_exclude(cred, excluded.id.data(), excluded.id.size());
    const int status = fido().fido_dev_make_cred(device, cred, pin);
    if (status == FIDO_ERR_UNSUPPORTED_ALGORITHM) {
      fido().fido_cred_free(&cred);
      continue;
    }
    if (status == FIDO_ERR_CREDENTIAL_EXCLUDED) outcome.status = Outcome::Status::excluded;
    if (status == FIDO_OK) {
      outcome.status = Outcome::Status::made;
      const auto* id = fido().fido_cred_id_ptr(cred);
      outcome.id.assign(id, id + fido().fido_cred_id_len(cred));
      const auto* data = fido().fido_cred_authdata_raw_ptr(cred);
      Bytes authData(data, data + fido().fido_cred_authdata_raw_len(cred));
      const auto* statement = fido().fido_cred_attstmt_ptr(cred);
      const Bytes attStmt = statement && fido().fido_cred_attstmt_len(cred) > 0
                                ? Bytes(statement, statement + fido().fido_cred_attstmt_len(cred))
                                : Bytes{0xA0};
      const char* format = fido().fido_cred_fmt(cred);
      CborWriter object;
      object.map(3).text("fmt").text(format ? format : "none").text("attStmt").raw(attStmt);
      object.text("authData").bytes(authData);
      outcome.attestationObject = object.result();
    }
    fido().fido_cred_free(&cred);
    return outcome;
  }
  return outcome;
}

Outcome sign(fido_dev_t* device, const SecurityKeyRequest& r, const char* pin) {
  Outcome outcome;
  fido_assert_t* assertion = fido().fido_assert_new();
  fido().fido_assert_set_clientdata_hash(assertion, r.clientDataHash.data(), r.clientDataHash.size());
  fido().fido_assert_set_rp(assertion, r.rpId.c_str());
  fido().fido_assert_set_up(assertion, FIDO_OPT_TRUE);
  fido().fido_assert_set_uv(assertion, pin ? FIDO_OPT_OMIT : option(r.userVerification));
  for (const auto& allowed : r.credentials) fido().fido_assert_allow_cred(assertion, allowed.id.data(), allowed.id.size());
  if (fido().fido_dev_get_assert(device, assertion, pin) == FIDO_OK && fido().fido_assert_count(assertion) > 0) {
    outcome.status = Outcome::Status::signedIn;
    const auto* id = fido().fido_assert_id_ptr(assertion, 0);
    outcome.id.assign(id, id + fido().fido_assert_id_len(assertion, 0));
    // The library hands the authenticator data as a CBOR byte string.
    const auto* data = fido().fido_assert_authdata_ptr(assertion, 0);
    const Bytes wrapped(data, data + fido().fido_assert_authdata_len(assertion, 0));
    CborCursor cursor(wrapped);
    outcome.authenticatorData = cursor.readBytes().value_or(Bytes{});
    const auto* signature = fido().fido_assert_sig_ptr(assertion, 0);
    outcome.signature.assign(signature, signature + fido().fido_assert_sig_len(assertion, 0));
    const auto* user = fido().fido_assert_user_id_ptr(assertion, 0);
    if (user) outcome.userHandle.assign(user, user + fido().fido_assert_user_id_len(assertion, 0));
    if (outcome.authenticatorData.empty()) outcome.status = Outcome::Status::failed;
  }
  fido().fido_assert_free(&assertion);
  return outcome;
}

}  // namespace

FidoKeys::FidoKeys(Prompts prompts) : prompts_(std::move(prompts)) {}

FidoKeys::~FidoKeys() { cancel(); }

void FidoKeys::cancel() {
  auto run = std::move(current_);
  if (!run) return;
  run->cancelled = true;
  {
    std::lock_guard<std::mutex> held(run->lock);
    if (run->device) fido().fido_dev_cancel(run->device);
  }
  if (prompts_.touch) prompts_.touch(false);
  if (!run->told) {
    run->told = true;
    if (run->done) run->done({});
  }
}

void FidoKeys::run(const SecurityKeyRequest& request, std::function<void(Outcome)> done) {
  cancel();
  auto run = std::make_shared<Run>();
  run->request = request;
  run->done = std::move(done);
  current_ = run;
  auto touch = prompts_.touch;
  auto finish = [this, run, touch](Outcome outcome) {
    onMain([this, run, touch, outcome = std::move(outcome)] {
      if (run->told) return;
      run->told = true;
      if (current_ == run) current_.reset();
      if (touch) touch(false);
      if (run->done) run->done(outcome);
    });
  };
  // Asks the key on the worker thread, with the PIN when there is one.
  auto ask = [run, finish](std::optional<std::string> pin) {
    std::thread([run, finish, pin] {
      Outcome outcome;
      auto path = firstKey();
      fido_dev_t* device = fido().fido_dev_new();
      if (path && !run->cancelled && fido().fido_dev_open(device, path->c_str()) == FIDO_OK) {
        {
          std::lock_guard<std::mutex> held(run->lock);
          run->device = device;
        }
        if (!run->cancelled) {
          const char* p = pin ? pin->c_str() : nullptr;
          outcome = run->request.kind == SecurityKeyRequest::Kind::create ? make(device, run->request, p)
                                                                          : sign(device, run->request, p);
        }
        {
          std::lock_guard<std::mutex> held(run->lock);
          run->device = nullptr;
        }
        fido().fido_dev_close(device);
      }
      fido().fido_dev_free(&device);
      finish(std::move(outcome));
    }).detach();
  };
  // Whether the key wants a PIN is learnt from the key itself, off the main thread.
  std::thread([this, run, ask, finish, touch] {
    bool wantsPin = false;
    bool present = false;
    if (auto path = firstKey()) {
      fido_dev_t* device = fido().fido_dev_new();
      if (fido().fido_dev_open(device, path->c_str()) == FIDO_OK) {
        present = true;
        wantsPin = fido().fido_dev_has_pin(device);
        fido().fido_dev_close(device);
      }
      fido().fido_dev_free(&device);
    }
    onMain([this, run, ask, finish, touch, present, wantsPin] {
      if (run->told || run->cancelled) return;
      if (!present) return finish({});
      if (!wantsPin || !prompts_.askPin) {
        if (touch) touch(true);
        return ask(std::nullopt);
      }
      prompts_.askPin([run, ask, finish, touch](std::optional<std::string> pin) {
        if (run->told || run->cancelled) return;
        if (!pin) return finish({});
        if (touch) touch(true);
        ask(std::move(pin));
      });
    });
  }).detach();
}

}  // namespace tolva
