#pragma once
#include <string>

namespace tolva::test {

// Another program's text selection on a display: it takes the display's primary selection, as a person
// selecting text in a terminal does, and tells whether it still holds it.
class PrimaryOwner {
 public:
  explicit PrimaryOwner(const std::string& display);
  ~PrimaryOwner();
  PrimaryOwner(const PrimaryOwner&) = delete;
  PrimaryOwner& operator=(const PrimaryOwner&) = delete;

  // Whether it took the selection.
  bool took() const { return took_; }
  // Whether the selection is still its own (no one else took it since).
  bool holds() const;

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
  bool took_ = false;
};

}  // namespace tolva::test
