#pragma once
#include <deque>
#include <string>
#include <vector>

#include "core/PageDialogs.h"

namespace tolva::test {

// Page dialogs answered by the test: each question is recorded and answered from the queue of replies (a
// question with no reply left stays open until `answerNext`).
class ScriptedPageDialogs : public PageDialogs {
 public:
  std::vector<Question> asked;
  std::deque<Reply> replies;
  std::deque<std::function<void(const Reply&)>> open;
  std::optional<std::filesystem::path> saveAs;
  std::vector<std::string> saveNames;

  std::vector<Tab*> dismissed;

  void ask(Tab*, const Question& question, std::function<void(const Reply&)> done) override {
    asked.push_back(question);
    if (replies.empty()) {
      open.push_back(std::move(done));
      return;
    }
    Reply r = replies.front();
    replies.pop_front();
    done(r);
  }
  void answerNext(const Reply& reply) {
    auto done = std::move(open.front());
    open.pop_front();
    done(reply);
  }
  void dismiss(Tab* tab) override { dismissed.push_back(tab); }
  void chooseFiles(Tab*, bool, bool, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    done(std::nullopt);
  }
  void chooseSaveFile(const std::string& name, const std::filesystem::path&,
                      std::function<void(std::optional<std::filesystem::path>)> done) override {
    saveNames.push_back(name);
    done(saveAs);
  }
};

}  // namespace tolva::test
