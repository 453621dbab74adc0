#pragma once

namespace tolva {

// The media framework's registry of plug-ins, which the engine's page processes read the first time a
// response has a type they cannot show by themselves (a download's "application/octet-stream", say): with
// no up-to-date cache of it they first read every plug-in, which on a busy machine keeps a download from
// starting for many seconds. Refreshing the cache when the program starts takes that off the person's way.
class MediaRegistry {
 public:
  // Brings the cache up to date on a thread of its own, once per process; nothing when the engine was
  // built without the media framework.
  static void refreshInBackground();
};

}  // namespace tolva
