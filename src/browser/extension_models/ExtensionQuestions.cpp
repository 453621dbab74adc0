/*
 * Keeps questions in a queue that ask() appends to and next() drains from the front until one is
 * with the presenter, whose answer callback resumes the draining.
 */
#include "browser/extension_models/ExtensionQuestions.h"

namespace tolva {

ExtensionQuestions::ExtensionQuestions(bool testRun) : testRun_(testRun) {}

ExtensionQuestions::~ExtensionQuestions() { lifetime_.end(); }

void ExtensionQuestions::ask(Question question, std::function<void(bool)> done) {
  waiting_.push_back({std::move(question), std::move(done)});
  if (!showing_) next();
}

void ExtensionQuestions::next() {
  while (!waiting_.empty() && !showing_) {
    Waiting turn = std::move(waiting_.front());
    waiting_.pop_front();
    asked_.push_back(turn.question.title);
    if (testRun_ && answerForTests) {
      if (turn.done) turn.done(*answerForTests);
      continue;
    }
    if (!present_) {
      if (turn.done) turn.done(false);
      continue;
    }
    showing_ = true;
    auto alive = lifetime_.token();
    auto answered = std::make_shared<bool>(false);
    present_(turn.question, [this, alive, answered, done = std::move(turn.done)](bool yes) {
      // The window may report twice (a button, then its closing): only the first answer counts.
      if (*answered) return;
      *answered = true;
      // Runs while showing_ is still true, so a question asked from inside done only joins the
      // queue. done may also destroy this object, hence the token is checked before another member
      // is touched.
      if (done) done(yes);
      if (alive.expired()) return;
      showing_ = false;
      next();
    });
  }
}

}  // namespace tolva
