#pragma once
#include <functional>

#include "passwords/Bytes.h"
#include "passwords/SecurityKeyRequest.h"

namespace tolva {

// The security keys plugged into this machine, as the passkey requests use them. One request runs at a
// time; `done` hears once, on the main thread, unless the request was cancelled first (then it hears
// `failed` or not at all).
class SecurityKeys {
 public:
  struct Outcome {
    enum class Status { made, signedIn, excluded, failed };
    Status status = Status::failed;
    Bytes id;
    Bytes attestationObject;                          // made
    Bytes authenticatorData, signature, userHandle;  // signedIn
  };
  virtual ~SecurityKeys() = default;
  virtual void run(const SecurityKeyRequest& request, std::function<void(Outcome)> done) = 0;
  virtual void cancel() = 0;
};

}  // namespace tolva
