#pragma once
#include <map>
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

// One group of the dispatcher's index answered by several classes, one per namespace ("tabs", "search"…):
// each call goes to the class of the namespace its api name begins with.
class NamespaceCalls : public BrowserCallGroup {
 public:
  // `answerer` must outlive this router.
  void add(const std::string& space, BrowserCallGroup& answerer) { spaces_[space] = &answerer; }

  void call(const BrowserCall& call, ExtensionReply reply) override;

 private:
  std::map<std::string, BrowserCallGroup*> spaces_;
};

}  // namespace tolva
