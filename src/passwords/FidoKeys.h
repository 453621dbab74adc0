#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "passwords/SecurityKeys.h"

namespace tolva {

// Security keys through libfido2: the first key plugged in answers. The library's calls block until the
// key is touched, so they run on a worker thread and their outcome comes back to the main thread. A key
// with a PIN has it asked for first; while the key waits for a touch the person is told so.
class FidoKeys : public SecurityKeys {
 public:
  struct Prompts {
    // Asks for the key's PIN; none: the person declined.
    std::function<void(std::function<void(std::optional<std::string>)>)> askPin;
    // Shows (true) or takes away (false) the notice to touch the key.
    std::function<void(bool)> touch;
  };
  explicit FidoKeys(Prompts prompts);
  ~FidoKeys() override;

  void run(const SecurityKeyRequest& request, std::function<void(Outcome)> done) override;
  void cancel() override;

  struct Run;

 private:
  Prompts prompts_;
  std::shared_ptr<Run> current_;
};

}  // namespace tolva
