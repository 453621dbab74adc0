#pragma once
#include <memory>

#include <gtkmm/entry.h>

namespace tolva {

class TabListModel;
class Tab;

// The in-place editor of a pinned tab's one-letter label: every keystroke is stored at once, and the
// field always shows the stored letter.
class PinField : public Gtk::Entry {
 public:
  PinField(TabListModel& list, std::shared_ptr<Tab> tab);
  // The label a typed text leaves: its first letter upper-cased, or the old label when it has none.
  static std::string labelAfter(Tab& tab, const std::string& typed);

 private:
  TabListModel& list_;
  std::shared_ptr<Tab> tab_;
  bool typing_ = false;
  bool claimed_ = false;
};

}  // namespace tolva
