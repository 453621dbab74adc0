// Security keys with none plugged in: the key library is opened by the first request, not before, and the
// request ends with no key having answered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include "ProgramProcesses.h"
#include "TestLoop.h"
#include "passwords/FidoKeys.h"

using tolva::FidoKeys;
using tolva::SecurityKeyRequest;
using tolva::SecurityKeys;
using tolva::test::TestLoop;

TEST(FidoKeys, TheKeyLibraryIsOpenedByTheFirstRequestWhichEndsWithoutAKey) {
  bool touched = false;
  FidoKeys keys({{}, [&](bool on) { touched = touched || on; }});
  EXPECT_EQ(tolva::test::mappedFiles(getpid()).find("libfido2"), std::string::npos);

  SecurityKeyRequest request;
  request.kind = SecurityKeyRequest::Kind::get;
  request.rpId = "127.0.0.1";
  request.clientDataHash = tolva::Bytes(32, 0x5a);
  std::optional<SecurityKeys::Outcome> outcome;
  keys.run(request, [&](SecurityKeys::Outcome o) { outcome = std::move(o); });
  ASSERT_TRUE(TestLoop::runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->status, SecurityKeys::Outcome::Status::failed);
  EXPECT_FALSE(touched);
  EXPECT_NE(tolva::test::mappedFiles(getpid()).find("libfido2"), std::string::npos);
}
