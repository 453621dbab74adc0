#pragma once
#include <string>
#include <vector>

namespace tolva {

// What runs in an extension's background: a page, scripts the engine wraps in a page, or (Manifest V3) a
// service worker, which the engine runs in a hidden page because workers cannot be registered on the
// extension scheme.
struct ExtensionBackground {
  enum class Kind { none, page, scripts, serviceWorker };
  Kind kind = Kind::none;
  std::string page;
  std::vector<std::string> scripts;
  std::string serviceWorker;
  bool module = false;     // "type": "module"
  bool persistent = true;  // Manifest V2 event pages say false

  // The page that runs background scripts, each as a script element in order (modules when the manifest
  // says so); paths are escaped for HTML. Empty unless the background is scripts.
  std::string generatedPage() const;
  // A path or text made safe inside HTML text and quoted attributes.
  static std::string escaped(const std::string& text);
  // Where that page is served inside the extension.
  static constexpr const char* generatedPagePath = "_generated_background_page.html";
};

}  // namespace tolva
