#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "core/Timer.h"
#include "pages/PageStarter.h"

namespace tolva {

class Browser;
class Clock;

// Starts the pages that need a web process of their own, one at a time and only between a person's keys:
// the engine holds the main thread while it launches a process, and on a busy machine that takes long
// enough to leave typed keys waiting. The tab on screen goes first, then the most recently used; tabs left
// before their turn beyond the few that may load out of sight sleep instead, loading when shown.
class PageStarts : public PageStarter {
 public:
  // Keys closer together than this are someone typing: no process starts between them.
  static constexpr double quiet = 0.15;

  PageStarts(Browser& browser, Clock& clock);
  ~PageStarts() { leaving_.disconnect(); }
  PageStarts(const PageStarts&) = delete;
  PageStarts& operator=(const PageStarts&) = delete;

  // Whether a tab's page may start its web process now (the bound on live processes makes room first);
  // none: always. Asked again when a leaving process ends.
  std::function<bool(const Tab&)> roomFor;

  void ask(Tab& tab) override;
  void forget(const Tab& tab) override;
  // A key reached the window. One that ends the typing (Return: the address is sent, the form submitted)
  // holds nothing back: what it asked for is what the person now waits for.
  void keySeen(bool ends = false);

  struct Waiting {
    std::string id;
    double touched = 0;
    bool shown = false;
  };
  // Which tabs out of sight give up their start so that at most `most` wait: the least recently used.
  static std::vector<std::string> overflow(std::vector<Waiting> waiting, std::size_t most);
  // Whose turn it is: the tab on screen, else the most recently used; none when nobody waits.
  static std::optional<std::string> next(const std::vector<Waiting>& waiting);
  // How much longer starts hold after a key `since` seconds ago; 0 once it is quiet.
  static double holdFor(double since) { return since >= quiet ? 0 : quiet - since; }

 private:
  std::shared_ptr<Tab> find(const std::string& id) const;
  // The tabs still waiting, the rest forgotten; those over the bound out of sight are put off.
  std::vector<Waiting> settle();
  void arm(double delay);
  void turn();

  Browser& browser_;
  Clock& clock_;
  std::vector<std::string> queue_;
  std::optional<double> lastKey_;
  Timer turn_;
  sigc::connection leaving_;
};

}  // namespace tolva
