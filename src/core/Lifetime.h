#pragma once
#include <memory>

namespace tolva {

// Tokens that expire with their owner, so an answer that comes back later (an engine call, a timer, a
// keyring reply) can tell whether the object that asked for it still exists.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // expired() once the owner is gone, or ended.
  std::weak_ptr<bool> token() const { return alive_; }
  // Expires the tokens before the owner's other members go: the first step of a destructor whose
  // teardown may run answers.
  void end() { alive_.reset(); }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
