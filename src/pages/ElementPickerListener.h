#pragma once
#include <string>

namespace tolva {

class Tab;

// Hears what a tab's page reports from hide-element mode: an element picked, the mode ended in the page,
// or a pick that could not be made. The browser's hidden-element model implements it.
class ElementPickerListener {
 public:
  virtual ~ElementPickerListener() = default;
  virtual void picked(Tab& tab, const std::string& selector, const std::string& label, const std::string& note) = 0;
  virtual void pickEnded(Tab& tab) = 0;
  virtual void pickFailed(Tab& tab, const std::string& message) = 0;
};

}  // namespace tolva
