#pragma once
#include <string>

namespace tolva::test {

// Counts the connections clients open to a display from now on, whoever opens them, through the
// server's RECORD extension: a connection opened and closed at once is counted too.
class DisplayConnections {
 public:
  explicit DisplayConnections(const std::string& display);
  ~DisplayConnections();
  DisplayConnections(const DisplayConnections&) = delete;
  DisplayConnections& operator=(const DisplayConnections&) = delete;

  // Whether the server records for us.
  bool watching() const { return context_ != 0; }
  // Connections opened since the start, as far as the server has told so far.
  int opened();

 private:
  void* control_ = nullptr;  // the connection that sets up the recording
  void* data_ = nullptr;     // the one the recorded events come over
  unsigned long context_ = 0;
  int opened_ = 0;
};

}  // namespace tolva::test
