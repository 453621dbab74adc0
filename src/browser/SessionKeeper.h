#pragma once
#include <memory>
#include <optional>
#include <string>

#include "browser/SpaceSwitcher.h"
#include "browser/TabListModel.h"
#include "core/Session.h"
#include "core/Timer.h"

namespace tolva {

class Browser;
class Clock;
class Tab;

// The session file of the current space: what is written, when, and how it comes back.
class SessionKeeper {
 public:
  static constexpr double rememberDelay = 1.2;  // debounce of session saves
  static constexpr double blankPageDelay = 1.0; // the page of a fresh start's blank tab is built this late

  SessionKeeper(Browser& browser, Clock& clock);
  SessionKeeper(const SessionKeeper&) = delete;
  SessionKeeper& operator=(const SessionKeeper&) = delete;

  bool remembering = false;  // a debounced session save is pending

  // The entries and active index the current space would write now.
  Session::Shape shape() const;
  void remember(bool now);
  void rememberSoon();
  void rememberLater();
  // Appends the current space's saved tabs (called with no tabs): a blank tab when there are none.
  void restore();
  SpaceSwitcher::Parked unpark(const std::string& space);
  void selectRestored(TabListModel::TabList list, std::optional<std::string> id);

 private:
  std::shared_ptr<Tab> restoredTab(const Session::Entry& entry, const std::optional<std::string>& space);

  Browser& browser_;
  Clock& clock_;
  Timer rememberer_;  // the pending debounced session save
  Timer blankPage_;   // builds the page of a fresh blank tab
};

}  // namespace tolva
