#pragma once
#include <string>

namespace tolva {

// The JavaScript dialogs of one tab's page. A page that shows dialogs one after another (an alert in a
// loop) must never lock the person out: from its second dialog the person is offered to stop this page's
// dialogs, and once stopped, the page's later dialogs are answered at once without showing, until the
// tab shows another page.
class DialogRun {
 public:
  enum class Show { plain, offerStop, suppressed };
  // A dialog of the page at `address` is about to show: how it shows.
  Show next(const std::string& address);
  // The person answered a dialog; `stop` when they chose to stop the page's dialogs.
  void answered(bool stop);

 private:
  std::string address_;
  int shown_ = 0;
  bool stopped_ = false;
};

}  // namespace tolva
