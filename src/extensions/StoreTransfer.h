#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "core/Lifetime.h"

typedef struct _SoupSession SoupSession;

namespace tolva {

// Fetching from the store's service on the main loop: one GET, redirects followed, the body read a piece
// at a time and given up on once it passes its cap. The answer comes back on the main loop, and never
// after this object is gone.
class StoreTransfer {
 public:
  struct Result {
    bool reached = false;  // false: the connection failed (error says how)
    bool tooLarge = false;
    int status = 0;
    std::string body;
    std::string error;
  };
  using Done = std::function<void(Result)>;

  // The cap of a package download.
  static constexpr std::size_t maxPackageBytes = std::size_t(256) << 20;
  // The cap of an update answer.
  static constexpr std::size_t maxAnswerBytes = std::size_t(1) << 20;

  StoreTransfer();
  ~StoreTransfer();
  StoreTransfer(const StoreTransfer&) = delete;
  StoreTransfer& operator=(const StoreTransfer&) = delete;

  void get(const std::string& address, std::size_t maxBytes, Done done);

 private:
  struct Call;
  SoupSession* session_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace tolva
