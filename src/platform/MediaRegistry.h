#pragma once

namespace tolva {

// The media framework's registry of plug-ins, which the engine's page processes read the first time a
// response has a type they cannot show by themselves (a download's "application/octet-stream", say): with
// no up-to-date cache of it they first read every plug-in, which on a busy machine keeps a download from
// starting for many seconds. The program brings the cache up to date as soon as its window is up, in a
// helper process ("tolva-media-registry"): checking reads the whole registry into memory, a few megabytes
// that would otherwise stay in the program, and a first scan is half a second of processor the window
// would wait behind.
class MediaRegistry {
 public:
  // Starts the helper, once per process; nothing when the engine was built without the media framework
  // or the helper is missing.
  // The helper is left to finish when the program quits first: cut off, it would leave a half-written cache
  // behind.
  static void refreshInBackground();
};

}  // namespace tolva
