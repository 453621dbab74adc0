#pragma once
#include <string>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

namespace tolva {

class PageView;
struct PageReport;

// Middle-clicked links of a page ("brennoMiddle"): only from the main frame, only http and https.
class MiddleRelay {
 public:
  MiddleRelay() = default;
  ~MiddleRelay() { detach(); }
  MiddleRelay(const MiddleRelay&) = delete;
  MiddleRelay& operator=(const MiddleRelay&) = delete;

  void attach(PageView& page);
  void detach() { connection_.disconnect(); }
  void receive(const PageReport& report);

  sigc::signal<void(const std::string& url)> middleClick;

 private:
  sigc::connection connection_;
};

}  // namespace tolva
