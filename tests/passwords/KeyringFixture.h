#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "passwords/Vault.h"

namespace tolva::test {

// Each test process keeps its logins under a probe name of its own; within a process, each test works
// under hosts that carry a mark of its own and removes what it stored.
class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    mark_ = "k" + std::to_string(getpid()) + "n" + std::to_string(++counter);
  }
  void TearDown() override {
    for (const auto& login : Vault::all())
      if (login.host.find(mark_) != std::string::npos) Vault::remove(login.host, login.user);
  }
  // A host of this test: "<name>" with the mark put in front of the given registrable part.
  std::string host(const std::string& prefix, const std::string& rest) const { return prefix + mark_ + rest; }
  std::vector<Login> mine() const {
    std::vector<Login> out;
    for (auto& login : Vault::all())
      if (login.host.find(mark_) != std::string::npos) out.push_back(login);
    return out;
  }
  std::string mark_;
};

}  // namespace tolva::test
