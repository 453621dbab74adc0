/*
 * Turns a page's scroll reports into typed signals.
 */
#include "pages/ScrollRelay.h"

#include "pages/PageView.h"

namespace tolva {

void ScrollRelay::attach(PageView& page) {
  // Attaching again replaces the old connection, so no report arrives twice.
  detach();
  connection_ = page.reported.connect(sigc::mem_fun(*this, &ScrollRelay::receive));
}

void ScrollRelay::receive(const PageReport& report) {
  if (report.handler != "brennoScroll" || !report.body.is_object()) return;
  const auto& body = report.body;
  auto side = body.find("side");
  // A text side makes the report a swipe answer, and any position in it is ignored.
  if (side != body.end() && side->is_string()) {
    swipeAnswer.emit(side->get<std::string>() == "free");
    return;
  }
  auto y = body.find("y"), max = body.find("max");
  if (y == body.end() || max == body.end() || !y->is_number() || !max->is_number()) return;
  scrolled.emit(y->get<double>(), max->get<double>());
}

}  // namespace tolva
