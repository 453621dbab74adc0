/*
 * Lets a test call the extension API directly. A sender is built for a page or a content script,
 * ask() makes a call in its name and returns an Answer that the reply fills in, and RecordedEvents
 * and AskingDelegate collect what goes out or is asked in the meantime. Permission questions wait
 * until the test invokes a stored callback, while the delegate's other callbacks run before their
 * method returns.
 */
#pragma once
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TolvaPaths.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionCall.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionContextsDelegate.h"

namespace tolva::test {

// What the API namespaces send out, in order.
struct RecordedEvents : ExtensionEvents {
  struct Event {
    std::string extensionId, name;
    nlohmann::json args;
    // Tells the two dispatch methods apart, since both append to the same list.
    bool pagesOnly = false;
  };
  std::vector<Event> sent;
  void dispatch(const std::string& id, const std::string& name, const nlohmann::json& args) override {
    sent.push_back({id, name, args, false});
  }
  void dispatchToPages(const std::string& id, const std::string& name, const nlohmann::json& args) override {
    sent.push_back({id, name, args, true});
  }
  // Returns copies in sending order, so later events don't change a result already taken.
  std::vector<Event> named(const std::string& name) const {
    std::vector<Event> out;
    for (const auto& e : sent)
      if (e.name == name) out.push_back(e);
    return out;
  }
};

// Keeps the permission questions for the test to answer.
struct AskingDelegate : ExtensionContextsDelegate {
  // Entry i here belongs to entry i of answers, because each prompt appends to both. Permission
  // names, URLs and match patterns share the list, and nothing marks which kind a set is.
  std::vector<std::set<std::string>> asked;
  std::vector<std::function<void(PermissionAnswer)>> answers;
  void openNewTab(const ExtensionTabRequest&, ExtensionContext&, std::function<void(ExtensionTab*)> done) override {
    // Null tells the caller that no tab was made.
    done(nullptr);
  }
  void openNewWindow(const ExtensionWindowRequest&, ExtensionContext&, std::function<void(ExtensionWindow*)> done) override { done(nullptr); }
  void openOptionsPage(ExtensionContext&, std::function<void()> done) override { done(); }
  void promptForPermissions(const std::set<std::string>& permissions, std::optional<int>, ExtensionContext&,
                            std::function<void(PermissionAnswer)> done) override {
    asked.push_back(permissions);
    answers.push_back(std::move(done));
  }
  void promptForPermissionToAccessURLs(const std::set<std::string>& urls, std::optional<int>, ExtensionContext&,
                                       std::function<void(PermissionAnswer)> done) override {
    asked.push_back(urls);
    answers.push_back(std::move(done));
  }
  void promptForMatchPatterns(const std::set<std::string>& patterns, std::optional<int>, ExtensionContext&,
                              std::function<void(PermissionAnswer)> done) override {
    asked.push_back(patterns);
    answers.push_back(std::move(done));
  }
  void didUpdateAction(ExtensionContext&) override {}
  void presentPopup(ExtensionContext&, const std::string&, std::function<void()> done) override { done(); }
  void sendNativeMessage(const nlohmann::json&, const std::string&, ExtensionContext&,
                         std::function<void(nlohmann::json, std::string)> done) override {
    done(nullptr, "Native messaging is not available.");
  }
};

// One answer to one call.
struct Answer {
  // Needed because a call may rightly answer with null, which is also what result holds before the
  // reply.
  bool answered = false;
  nlohmann::json result;
  std::optional<std::string> error;
};

inline ExtensionSender pageSender(const std::string& id) {
  ExtensionSender sender;
  sender.extensionId = id;
  sender.url = "chrome-extension://" + id + "/page.html";
  sender.mainFrame = true;
  sender.frameId = "1";
  return sender;
}

// Starts from the page sender, so mainFrame and frameId stay the same; only the web address and
// the world differ. For id "abc" the world is "ext-abc".
inline ExtensionSender contentSender(const std::string& id) {
  auto sender = pageSender(id);
  sender.url = "http://127.0.0.1/";
  sender.world = "ext-" + id;
  return sender;
}

// Calls and keeps the answer (which may come later: check answered).
inline std::shared_ptr<Answer> ask(ExtensionApi& api, const ExtensionSender& sender, const std::string& space,
                                   const std::string& method, nlohmann::json args = nlohmann::json::array()) {
  // The callback shares ownership, so a late reply still has somewhere to write when the test has
  // let go of its pointer.
  auto answer = std::make_shared<Answer>();
  ExtensionCall call{space, method, std::move(args), sender};
  api.call(call, [answer](nlohmann::json result, std::optional<std::string> error) {
    // A second reply marks the test as failed but does not stop it: the lines below then overwrite
    // the first answer.
    EXPECT_FALSE(answer->answered) << "answered twice";
    answer->answered = true;
    answer->result = std::move(result);
    answer->error = std::move(error);
  });
  return answer;
}

// Reads the fixture folder anew on each call; a test that needs two extensions side by side can
// pass different ids.
inline std::shared_ptr<const Extension> apiFixture(const std::string& id = "local-0a0b0c0d", const std::string& language = "en") {
  return Extension::read(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "apis", language, id);
}

}  // namespace tolva::test
