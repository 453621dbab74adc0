#pragma once
#include <optional>
#include <vector>

#include "platform/ProcessMemory.h"

namespace tolva {

// Whether a page that goes takes its web process with it. The engine keeps a process after its last page
// went, and one still starting lives on until it has started, uncounted by any bound; a sleeping or closed
// tab hands its memory back at once instead. A process another page may still use stays.
class ProcessEnding {
 public:
  // What the choice reads of a page.
  struct Holder {
    // Shared by the pages started in one process (a page, the windows it opened, the pages started beside
    // it): they hold it together until one of them tells which process it is.
    const void* kin = nullptr;
    std::optional<ProcessMemory::Identity> process;  // none until the process told who it is
    bool started = false;                            // sent somewhere, so it has a process or one starting
    bool gone = false;                               // its process ended
  };

  // Whether `going` ends its process as it goes, with `others` the pages that stay.
  static bool endsWith(const Holder& going, const std::vector<Holder>& others);
};

}  // namespace tolva
