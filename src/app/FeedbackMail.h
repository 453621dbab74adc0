#pragma once
#include <string>

namespace tolva {

// The feedback draft, the same from the Help menu and from the About page: addressed to the project, with
// the running copy's version, build and system already in it.
struct FeedbackMail {
  // The system as the draft names it: the kernel and its release ("Linux 6.1.0-18-amd64").
  static std::string system();
  // Opens the draft in the desktop's mail program; nothing happens when there is none.
  static void send();
};

}  // namespace tolva
