#pragma once
#include "core/Lifetime.h"
#include "platform/IdleMonitor.h"

typedef struct _GDBusConnection GDBusConnection;

namespace tolva {

// The idle time and lock state of the desktop session over D-Bus: the lock from logind's LockedHint of
// this session, the idle time from GNOME's idle monitor, else from the freedesktop screen saver
// interface. What no service answers stays unknown. Nothing is started on the bus to answer.
class SessionIdleMonitor : public IdleMonitor {
 public:
  static constexpr int askTimeout = 800;  // milliseconds per question

  // `session`: the application's session-bus connection; none where it has none (then no idle time).
  explicit SessionIdleMonitor(GDBusConnection* session);
  ~SessionIdleMonitor() override;
  SessionIdleMonitor(const SessionIdleMonitor&) = delete;
  SessionIdleMonitor& operator=(const SessionIdleMonitor&) = delete;

  void read(std::function<void(Reading)> done) override;

 private:
  GDBusConnection* session_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace tolva
