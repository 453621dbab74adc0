#pragma once
#include <string>

#include "core/Timer.h"

typedef struct _GdkClipboard GdkClipboard;
typedef struct _GdkContentProvider GdkContentProvider;

namespace tolva {

class Clock;

// Puts a password on the clipboard, marked for clipboard managers as a secret not to keep, and takes
// it away again after a while, unless something else was copied since.
class SecretClipboard {
 public:
  explicit SecretClipboard(GdkClipboard* clipboard, Clock* clock = nullptr);
  ~SecretClipboard();
  SecretClipboard(const SecretClipboard&) = delete;
  SecretClipboard& operator=(const SecretClipboard&) = delete;

  void copy(const std::string& secret, double clearAfter = 90.0);
  bool holdsOurs() const;  // the clipboard still shows what we put there

 private:
  void clearIfOurs();

  GdkClipboard* clipboard_;
  Clock* clock_;
  GdkContentProvider* ours_ = nullptr;
  Timer clearing_;
};

}  // namespace tolva
