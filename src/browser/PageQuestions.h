#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CaptureChoice.h"
#include "core/NavigationPolicy.h"
#include "core/Published.h"
#include "pages/PageEvents.h"

namespace tolva {

class Browser;
class PageDialogs;
class Tab;

// The questions pages ask the person: their own dialogs, file choices, the camera and microphone,
// HTTP sign-in, untrusted certificates and opening an address in another application. Each is put to
// the window's dialogs; without them every question is answered "no".
class PageQuestions {
 public:
  using DialogKind = PageEvents::DialogKind;
  using Credentials = PageEvents::Credentials;

  explicit PageQuestions(Browser& browser);
  PageQuestions(const PageQuestions&) = delete;
  PageQuestions& operator=(const PageQuestions&) = delete;

  std::shared_ptr<PageDialogs> dialogs;                    // the window's; without one every question is "no"
  Published<std::optional<CaptureChoice::Ask>> asking;     // the camera or microphone question on screen

  void pageDialog(Tab* tab, DialogKind kind, const std::string& host, const std::string& message,
                  const std::string& text, std::function<void(bool ok, std::optional<std::string> text)> done);
  void chooseFiles(Tab* tab, bool folders, bool several,
                   std::function<void(std::optional<std::vector<std::string>>)> done);
  void requestCapture(Tab* tab, const std::string& origin, CaptureChoice::Kind kind, std::function<void(bool)> decide);
  void allowCapture();
  void denyCapture();
  void forgetCaptureChoices();
  // `key` names the resource asked for; `retry` says the engine's previous answer was refused.
  void signIn(Tab* tab, const std::string& key, const std::string& host, const std::string& realm, bool retry,
              std::function<void(Credentials)> answer);
  // A page failed on an untrusted certificate; `pageUrl` is the address that failed.
  void untrusted(Tab* tab, const std::string& host, const std::string& pageUrl,
                 std::function<void(bool proceed)> answer);
  // An address for another application: opened at once, asked about first, or not at all.
  void openOutside(Tab* tab, const std::string& url, const std::string& scheme, const NavigationPolicy::Action& action);

 private:
  Browser& browser_;
  std::function<void(bool)> decide_;
  std::string askedAbout_;
  std::map<std::string, int> signInFailures_;
};

}  // namespace tolva
