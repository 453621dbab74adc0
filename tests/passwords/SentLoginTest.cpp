/*
 * Drives a SentLogin with a clock moved by hand and a password question that the test answers
 * itself, so each step from a noted sign-in to its hand-on can be held still and looked at. A test
 * notes an address, user and password, calls check, then answers the waiting question or moves the
 * clock on. Sign-ins that are handed on collect in a list, while the one still held is read back
 * through sent().
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ManualClock.h"
#include "passwords/SentLogin.h"

namespace tolva {
namespace {

// A page whose password question is answered by the test, when the test says so.
class Sent : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so clock, pending and handed exist before
  // sent is given the clock and the lambdas that reach them.
  Sent()
      : sent(clock, [this](std::function<void(bool)> answer) {
          pending = std::move(answer);
        }) {
    sent.onCredentials = [this](const SentLogin::Sent& s) { handed.push_back(s); };
  }
  void answer(bool passwordStill) {
    ASSERT_TRUE(pending);
    // The callback is taken out before it runs, so a question asked from within the answer would
    // land in an empty slot and not be wiped afterwards.
    auto a = std::move(pending);
    pending = nullptr;
    a(passwordStill);
  }
  ManualClock clock;
  std::function<void(bool)> pending;
  std::vector<SentLogin::Sent> handed;
  SentLogin sent;
};

struct NoteCase {
  const char* name;
  const char* address;
  std::optional<std::string> host;  // none: nothing noted
  bool clear;
};

class SentNotes : public Sent, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(SentNotes, TakeTheHostInTheStoresForm) {
  const auto& c = GetParam();
  sent.note(c.address, "ann", "pw");
  ASSERT_EQ(sent.sent().has_value(), c.host.has_value());
  if (!c.host) return;
  EXPECT_EQ(sent.sent()->host, *c.host);
  EXPECT_EQ(sent.sent()->clear, c.clear);
  EXPECT_EQ(sent.sent()->user, "ann");
  EXPECT_EQ(sent.sent()->password, "pw");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SentNotes,
    ::testing::Values(NoteCase{"https", "https://www.Bank.example/login", "bank.example", false},
                      NoteCase{"plainHttp", "HTTP://127.0.0.1:8080/login", "127.0.0.1", true},
                      NoteCase{"noHost", "about:blank", std::nullopt, false},
                      NoteCase{"notAnAddress", "sign in", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sent, ALoadThatLeavesNoPasswordBoxHandsTheSignInOnOnce) {
  sent.note("https://bank.example/login", "ann", "pw");
  sent.check(true);
  answer(false);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].host, "bank.example");
  EXPECT_EQ(handed[0].password, "pw");
  EXPECT_FALSE(sent.sent().has_value());
  sent.check(true);  // nothing left to hand on
  EXPECT_FALSE(pending);
  EXPECT_EQ(handed.size(), 1u);
}

TEST_F(Sent, APasswordBoxStillThereKeepsItWaiting) {
  sent.note("https://bank.example/login", "ann", "wrong");
  sent.check(true);
  answer(true);
  EXPECT_TRUE(handed.empty());
  EXPECT_TRUE(sent.sent().has_value());
}

TEST_F(Sent, SettlingInPlaceLooksAgainAMomentLater) {
  sent.note("https://bank.example/login", "ann", "pw");
  sent.check(false);
  EXPECT_FALSE(pending);
  clock.advance(SentLogin::settleDelay);
  answer(false);
  EXPECT_EQ(handed.size(), 1u);
}

TEST_F(Sent, ANewerSendReplacesTheOneBeingAskedAbout) {
  sent.note("https://bank.example/login", "ann", "old");
  sent.check(true);
  // Time cannot tell the two sends apart here, so the answer to the first question has to be
  // matched to its own send. "new" stays held until a check of its own.
  sent.note("https://bank.example/login", "ann", "new");  // same clock reading
  answer(false);
  EXPECT_TRUE(handed.empty());
  sent.check(true);
  answer(false);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].password, "new");
}

TEST_F(Sent, ADelayedLookForAReplacedSendDoesNothing) {
  sent.note("https://bank.example/login", "ann", "old");
  sent.check(false);
  sent.note("https://bank.example/login", "ann", "new");
  clock.advance(SentLogin::settleDelay);
  EXPECT_FALSE(pending);
}

TEST_F(Sent, ASendAgesOutUnasked) {
  sent.note("https://bank.example/login", "ann", "pw");
  // Moving by exactly the lifetime is enough: the limit itself already counts as too old, and
  // check drops the send without asking.
  clock.advance(SentLogin::lifetime);
  sent.check(true);
  EXPECT_FALSE(pending);
  EXPECT_FALSE(sent.sent().has_value());
  EXPECT_TRUE(handed.empty());
}

}  // namespace
}  // namespace tolva
