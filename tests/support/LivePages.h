#pragma once
#include <string>

namespace tolva::test {

// A page whose title comes only once it is laid out at a size a person can click on, so a test that waits
// for the title clicks what a person would see; `body` is the page's markup. Set once: the page's own
// titles later stay.
inline std::string sizedPage(const std::string& title, const std::string& body) {
  return "<!doctype html><body style='margin:0'>" + body +
         "<script>const sized = () => { if (innerWidth > 100 && innerHeight > 100) { document.title = '" + title +
         "'; removeEventListener('resize', sized); } }; addEventListener('resize', sized); sized();</script>";
}

// A page titled so, tall enough to scroll.
inline std::string titledPage(const std::string& title) {
  return "<!doctype html><title>" + title + "</title><body style='height:2000px'><p>" + title + ".</p>";
}

}  // namespace tolva::test
