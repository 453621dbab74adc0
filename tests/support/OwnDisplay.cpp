/*
 * Forks an Xvfb that picks its own free display number and reports it through a pipe; the
 * constructor builds the display name from that, and the destructor ends and reaps the same child.
 */
#include "OwnDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tolva::test {

OwnDisplay::OwnDisplay(int width, int height) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_t child = ::fork();
  if (child == 0) {
    // The server writes the number it took to this descriptor, which must survive exec.
    ::fcntl(fds[1], F_SETFD, 0);
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = child;
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  // The 20 seconds start anew for each byte. A newline ends the number, and so does end of file,
  // which comes when the child exits early, because the parent has closed its own write end.
  while (::poll(&wait, 1, 20000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

OwnDisplay::~OwnDisplay() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace tolva::test
