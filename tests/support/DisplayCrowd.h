#pragma once
#include <string>
#include <vector>

namespace tolva::test {

// Other programs' connections to a display, as many as it takes: while they stand, no new client can
// connect. Let go with `leave` or with the object.
class DisplayCrowd {
 public:
  explicit DisplayCrowd(const std::string& display);
  ~DisplayCrowd();
  DisplayCrowd(const DisplayCrowd&) = delete;
  DisplayCrowd& operator=(const DisplayCrowd&) = delete;

  // How many connections it holds (0 when the display could not be reached).
  std::size_t size() const { return held_.size(); }
  // Presses and releases a key (an X key name such as "Return") through one of its own connections, as
  // the keyboard would, for a test that cannot open another one meanwhile.
  bool press(const std::string& key);
  void leave();

 private:
  std::vector<void*> held_;
};

}  // namespace tolva::test
