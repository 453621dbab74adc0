#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _JSCValue JSCValue;

namespace tolva {

class PageView;
struct PageReport;

// The tab's end of the forms script: turns its "brennoForms" messages into signals. Bodies of another
// shape and unknown kinds are ignored without a word.
class FormRelay {
 public:
  struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
  };

  FormRelay() = default;
  ~FormRelay();
  FormRelay(const FormRelay&) = delete;
  FormRelay& operator=(const FormRelay&) = delete;

  // Registers the handler in the "Tolva" world of this content manager.
  void attach(WebKitUserContentManager* manager);
  void detach();
  // Or takes the page's own reports: only those of the main frame's "Tolva" world count, and the origin
  // is the sending frame's address as the web process saw it, whatever the body claims.
  void attach(PageView& page);

  // Returns whether the message was understood.
  bool receive(const PageReport& report);
  bool receive(const nlohmann::json& body);
  bool receive(JSCValue* value);

  // True when a message's origin is the origin of the page's address (scheme, host and port).
  static bool sameOrigin(const std::string& origin, const std::string& pageAddress);

  sigc::signal<void()> signedIn;  // a sign-in form showed up
  // user, password, and the origin of the document that sent them (check it against the page's address)
  sigc::signal<void(const std::string&, const std::string&, const std::string&)> submitted;
  sigc::signal<void()> settled;                                  // the boxes went away in place
  // typing, the focused sign-in box, and the sending document's origin
  sigc::signal<void(bool, std::optional<Rect>, const std::string&)> focused;
  sigc::signal<void(bool)> fullscreen;

 private:
  WebKitUserContentManager* manager_ = nullptr;
  unsigned long handler_ = 0;
  sigc::connection reports_;
};

}  // namespace tolva
