#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Lifetime.h"

namespace tolva {

// Yes-or-no questions asked on extensions' behalf (add this extension, allow more access). One is shown
// at a time; later ones wait their turn in the order they were asked. A test run may preset the answer,
// and then nothing is shown. Every question's title is logged when its turn comes, for the automation.
class ExtensionQuestions {
 public:
  struct Question {
    std::string title;
    std::string detail;
    std::string yes;
    std::string no;
  };
  using Present = std::function<void(const Question&, std::function<void(bool yes)> answer)>;

  explicit ExtensionQuestions(bool testRun);
  ~ExtensionQuestions();
  ExtensionQuestions(const ExtensionQuestions&) = delete;
  ExtensionQuestions& operator=(const ExtensionQuestions&) = delete;

  // The window side shows a question and answers once. Without one every question answers no.
  void setPresenter(Present present) { present_ = std::move(present); }

  // done is called once, after every question asked before this one was answered.
  void ask(Question question, std::function<void(bool yes)> done);

  // The answer questions get in a test run without being shown; none: they are shown. Ignored outside
  // test runs.
  std::optional<bool> answerForTests;
  // Titles of the questions so far, and the lines of requests refused without asking; only grows.
  const std::vector<std::string>& asked() const { return asked_; }
  void note(std::string line) { asked_.push_back(std::move(line)); }
  bool showing() const { return showing_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    Question question;
    std::function<void(bool)> done;
  };
  void next();

  bool testRun_;
  Present present_;
  std::deque<Waiting> waiting_;
  std::vector<std::string> asked_;
  bool showing_ = false;
  Lifetime lifetime_;
};

}  // namespace tolva
