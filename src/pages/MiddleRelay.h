#pragma once
#include <string>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

namespace tolva {

class PageView;
struct PageReport;

// Links followed in a page that the engine tells nothing of, from the main frame only: middle-clicked http
// and https links ("brennoMiddle"), and plain clicks on an address on a port the engine never connects to
// ("brennoFollow"), which it neither loads nor reports as failed.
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
  sigc::signal<void(const std::string& url)> refusedFollow;

 private:
  sigc::connection connection_;
};

}  // namespace tolva
