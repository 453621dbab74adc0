// Native messaging: finding hosts, the frames they speak, running them for one message or for a port,
// and slowing an extension that keeps failing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "TempDir.h"
#include "TestLoop.h"
#include "TolvaPaths.h"
#include "core/ManualClock.h"
#include "extensions/BrowserMessages.h"
#include "extensions/NativeHostManifests.h"
#include "extensions/NativeHostProcess.h"
#include "extensions/NativeMessageFrames.h"
#include "extensions/NativeMessageThrottle.h"
#include "extensions/NativeMessagingService.h"
#include "extensions/engine/ExtensionNativePort.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TestLoop;

const std::string kId = "abcdefghijklmnopabcdefghijklmnop";
// The same string, closing slash included, is the entry in allowed_origins and the argument a host
// is started with.
const std::string kOrigin = "chrome-extension://" + kId + "/";
const fs::path kEchoHost = fs::path(TOLVA_BINARY_DIR) / "tests" / "tolva-test-native-host";

// Builds one message as it travels over the pipe: four bytes of length in the machine's own byte
// order, then the JSON text. The length does not count itself, so {"a":1} has length 7 and makes a
// frame of 11 bytes.
std::string frame(const std::string& text) {
  const uint32_t length = uint32_t(text.size());
  std::string out(4, '\0');
  std::memcpy(out.data(), &length, 4);
  return out + text;
}

// Creates the folders first, since an output stream will not. The stream is closed before this
// returns, so a lookup that follows sees the whole text.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(NativeHostNames, AreDotSeparatedPartsOfLowerCaseLettersDigitsAndUnderscores) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"com.example.host", true}, {"host_2", true}, {"a", true}, {"org.keepassxc.keepassxc_browser", true},
      {"Com.example", false},     {"my-host", false}, {".host", false}, {"host.", false},
      {"a..b", false},            {"", false},        {"a/b", false},   {"host name", false},
  };
  // The parts between dots must not be empty, which is what refuses ".host", "host." and "a..b".
  // The name also becomes a file name, so a slash in it would lead to another folder.
  for (const auto& c : cases) EXPECT_EQ(NativeHostManifests::validName(c.name), c.valid) << c.name;
}

TEST(NativeHostManifests, DefaultFoldersAreChromiumFamilyUserFoldersThenSystemOnes) {
  auto folders = NativeHostManifests::defaultFolders("/home/u/.config");
  std::vector<fs::path> expected = {"/home/u/.config/google-chrome/NativeMessagingHosts",
                                    "/home/u/.config/chromium/NativeMessagingHosts",
                                    "/home/u/.config/microsoft-edge/NativeMessagingHosts",
                                    "/home/u/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts",
                                    "/etc/opt/chrome/native-messaging-hosts",
                                    "/etc/chromium/native-messaging-hosts",
                                    "/etc/opt/edge/native-messaging-hosts"};
  // The order is part of the result: find() lets the first usable manifest decide, so a user's
  // folder wins over a system one.
  EXPECT_EQ(folders, expected);
}

// Three folders in search order; each case writes manifests named "host" into some of them.
TEST(NativeHostManifests, TheFirstUsableManifestDecides) {
  // Two outcomes have to be kept apart. A manifest that cannot be used, for want of valid JSON or
  // a path, is passed over and the search goes on. A usable one that does not list the extension
  // ends the search with "forbidden", even if a later folder would allow it. A missing type is
  // accepted, as the fourth case shows, while a type other than stdio is not.
  const struct {
    const char* what;
    // "%P0" becomes the executable in folder 0, "%N0" a file there without execute permission, and
    // "%O" the origin of the extension that asks.
    std::vector<std::pair<int, std::string>> manifests;  // folder index, text ("%P" = the program)
    // Empty when a program has to be found.
    std::string error;
    int programIn = -1;  // the folder whose program is found
  } cases[] = {
      {"allowed in the first folder",
       {{0, R"({"name":"host","type":"stdio","path":"%P0","allowed_origins":["%O"]})"}}, "", 0},
      {"the first refuses: the later ones are not asked",
       {{0, R"({"path":"%P0","type":"stdio","allowed_origins":["chrome-extension://other/"]})"},
        {2, R"({"path":"%P2","type":"stdio","allowed_origins":["%O"]})"}},
       NativeHostManifests::forbidden},
      {"no JSON in the first: the second is used",
       {{0, "{not json"}, {1, R"({"path":"%P1","type":"stdio","allowed_origins":["%O"]})"}}, "", 1},
      {"no path in the first: the third is used",
       {{0, R"({"type":"stdio","allowed_origins":["%O"]})"}, {2, R"({"path":"%P2","allowed_origins":["%O"]})"}}, "", 2},
      {"allowed_origins missing", {{0, R"({"path":"%P0","type":"stdio"})"}}, NativeHostManifests::forbidden},
      {"allowed_origins not a list", {{0, R"({"path":"%P0","allowed_origins":"%O"})"}}, NativeHostManifests::forbidden},
      {"a relative path", {{0, R"({"path":"program","allowed_origins":["%O"]})"}}, NativeHostManifests::notFound},
      {"a program that is not executable",
       {{0, R"({"path":"%N0","allowed_origins":["%O"]})"}}, NativeHostManifests::notFound},
      {"a type other than stdio", {{0, R"({"path":"%P0","type":"pipe","allowed_origins":["%O"]})"}},
       NativeHostManifests::notFound},
      {"no manifest anywhere", {}, NativeHostManifests::notFound},
  };
  for (const auto& c : cases) {
    TempDir root;
    std::vector<fs::path> folders = {root / "chrome", root / "chromium", root / "edge"};
    for (int i = 0; i < 3; ++i) {
      fs::create_directories(folders[i]);
      write(folders[i] / "program", "#!/bin/sh\n");
      // A newly written file is not executable, so the bit is set by hand; "plain" is left without
      // it for the "%N" case.
      fs::permissions(folders[i] / "program", fs::perms::owner_all);
      write(folders[i] / "plain", "text\n");
    }
    for (const auto& [index, text] : c.manifests) {
      std::string manifest = text;
      auto replace = [&](const std::string& from, const std::string& to) {
        // Repeats until the placeholder is gone, which ends only because the replacement text does
        // not contain the placeholder itself.
        for (size_t at; (at = manifest.find(from)) != std::string::npos;) manifest.replace(at, from.size(), to);
      };
      for (int i = 0; i < 3; ++i) {
        replace("%P" + std::to_string(i), (folders[i] / "program").string());
        replace("%N" + std::to_string(i), (folders[i] / "plain").string());
      }
      replace("%O", kOrigin);
      write(folders[index] / "host.json", manifest);
    }
    auto found = NativeHostManifests(folders).find("host", kId);
    EXPECT_EQ(found.error, c.error) << c.what;
    if (c.programIn >= 0) {
      EXPECT_EQ(found.program, folders[c.programIn] / "program") << c.what;
      EXPECT_EQ(found.folder, folders[c.programIn]) << c.what;
    } else {
      EXPECT_TRUE(found.program.empty()) << c.what;
    }
  }
  // There are no folders to search, yet the error is about the name: the name is checked before
  // the lookup can come to "not found".
  EXPECT_EQ(NativeHostManifests({}).find("Bad-Name", kId).error, NativeHostManifests::invalidName);
}

// A FIFO or an endless device named like a manifest is passed over at once, as a missing one is.
TEST(NativeHostManifests, OnlyRegularFilesAreRead) {
  TempDir root;
  const fs::path odd = root / "odd", plain = root / "plain";
  fs::create_directories(odd);
  fs::create_directories(plain);
  write(plain / "program", "#!/bin/sh\n");
  fs::permissions(plain / "program", fs::perms::owner_all);
  write(plain / "host.json", R"({"path":")" + (plain / "program").string() + R"(","type":"stdio","allowed_origins":[")" +
                                 kOrigin + R"("]})");
  // Opening a FIFO for reading blocks until someone opens it for writing, so a lookup that just
  // opened the file would hang here.
  ASSERT_EQ(::mkfifo((odd / "host.json").c_str(), 0600), 0);
  // /dev/zero has no end, so reading it whole would never finish.
  fs::create_symlink("/dev/zero", odd / "other.json");
  // "odd" is searched first, so the FIFO must be passed over for the program in "plain" to be
  // found.
  auto found = NativeHostManifests({odd, plain}).find("host", kId);
  EXPECT_EQ(found.error, "");
  EXPECT_EQ(found.program, plain / "program");
  EXPECT_EQ(NativeHostManifests({odd}).find("other", kId).error, NativeHostManifests::notFound);
}

TEST(NativeMessageFrames, EachWholeFrameComesOutOnceInOrder) {
  const std::string one = frame(R"({"a":1})"), two = frame(R"("two")");
  // Two quotes and longestFromHost - 2 letters make a JSON string of exactly the limit. The last
  // case adds a space, which is still valid JSON, so that its length alone is at fault.
  const std::string limit = "\"" + std::string(NativeMessageFrames::longestFromHost - 2, 'x') + "\"";
  const struct {
    const char* what;
    // What successive reads deliver, cut at awkward places. The 11-byte frame split after 2 and 7
    // bytes is cut first inside its length and then inside its text.
    std::vector<std::string> chunks;
    std::vector<nlohmann::json> messages;
    // Once this is true, nothing more comes out: the last case puts a good frame after the long
    // one and still expects no messages.
    bool overflowed = false;
  } cases[] = {
      {"two frames in one chunk", {one + two}, {{{"a", 1}}, "two"}},
      {"one frame over chunks", {one.substr(0, 2), one.substr(2, 5), one.substr(7)}, {{{"a", 1}}}},
      {"a frame and the start of the next", {one + two.substr(0, 3), two.substr(3)}, {{{"a", 1}}, "two"}},
      {"a frame that is no JSON is dropped", {frame("{nope") + two}, {"two"}},
      {"any JSON value", {frame("null") + frame("12")}, {nullptr, 12}},
      {"exactly the limit", {frame(limit)}, {nlohmann::json(limit.substr(1, limit.size() - 2))}},
      {"one byte over the limit", {frame(limit + " ") + one}, {}, true},
  };
  for (const auto& c : cases) {
    NativeMessageFrames frames;
    std::vector<nlohmann::json> out;
    for (const auto& chunk : c.chunks)
      for (auto& message : frames.feed(chunk)) out.push_back(std::move(message));
    EXPECT_EQ(out, c.messages) << c.what;
    EXPECT_EQ(frames.overflowed(), c.overflowed) << c.what;
    // Nothing may be left over once the last frame is complete, not even for the frame that was
    // dropped as no JSON.
    if (!c.overflowed) EXPECT_EQ(frames.buffered(), 0u) << c.what;
  }
}

TEST(NativeMessageFrames, WhatGoesToAHostIsCappedAtOneMiB) {
  // Encoding adds two quotes, so 1048574 letters become 1048576 bytes, the largest length that is
  // accepted.
  const std::string fits(NativeMessageFrames::longestToHost - 2, 'x');
  auto encoded = NativeMessageFrames::encode(fits);
  ASSERT_TRUE(encoded);
  uint32_t length = 0;
  std::memcpy(&length, encoded->data(), 4);
  EXPECT_EQ(length, NativeMessageFrames::longestToHost);
  // The number is spelled out besides the constant, so changing the constant makes this test fail.
  EXPECT_EQ(length, 1048576u);
  std::string error;
  // One more letter brings the text to 1048577 bytes. Nothing is returned then, and the reason
  // goes into error.
  EXPECT_FALSE(NativeMessageFrames::encode(fits + "y", &error));
  EXPECT_EQ(error, NativeMessageFrames::tooLong);
  EXPECT_EQ(*NativeMessageFrames::encode(nlohmann::json{{"k", "v"}}), frame(R"({"k":"v"})"));
}

TEST(NativeMessageThrottle, TheThirteenthFailureWithinASecondWaits) {
  NativeMessageThrottle throttle;
  // The steps share one throttle, and failed() records the failure as well as answering for it, so
  // each result depends on the steps before it and their order must stay.
  const struct {
    const char* what;
    std::string extension, application;
    // Both in seconds: when the failure happens, and how long its answer has to be held back.
    double at, delay;
  } steps[] = {
      {"1", "e", "h", 0.00, 0}, {"2", "e", "h", 0.05, 0},  {"3", "e", "h", 0.10, 0},   {"4", "e", "h", 0.15, 0},
      {"5", "e", "h", 0.20, 0}, {"6", "e", "h", 0.25, 0},  {"7", "e", "h", 0.30, 0},   {"8", "e", "h", 0.35, 0},
      {"9", "e", "h", 0.40, 0}, {"10", "e", "h", 0.45, 0}, {"11", "e", "h", 0.50, 0},  {"12", "e", "h", 0.55, 0},
      {"another host is counted apart", "e", "other", 0.58, 0},
      {"another extension is counted apart", "f", "h", 0.59, 0},
      {"13 within a second", "e", "h", 0.60, 1},
      {"14 within a second", "e", "h", 0.65, 1},
      {"the first ones have aged out: 13 left in the last second", "e", "h", 1.06, 1},
      {"a quiet second later the count starts again", "e", "h", 3.00, 0},
  };
  // At 1.06 the failures at 0.00 and 0.05 are more than a second old. The twelve from 0.10 to 0.65
  // remain, this one makes thirteen, and the delay applies again. At 3.00 none of them remains, so
  // the answer is not delayed.
  for (const auto& s : steps) EXPECT_EQ(throttle.failed(s.extension, s.application, s.at), s.delay) << s.what;
}

// A host folder with the tests' echo host under the name "test.echo", and the service on a clock the
// test moves.
class NativeHosts : public ::testing::Test {
 protected:
  NativeHosts() {
    write(root / "hosts" / "test.echo.json",
          nlohmann::json({{"name", "test.echo"},
                          {"type", "stdio"},
                          {"path", kEchoHost.string()},
                          {"allowed_origins", {kOrigin}}})
              .dump());
    // The 30 seconds are how long a one-shot message may wait for its answer; the deadline test
    // moves the clock by the same amount.
    service = std::make_unique<NativeMessagingService>(NativeHostManifests({root / "hosts"}), clock, 30.0);
  }

  struct Answer {
    bool done = false;
    nlohmann::json reply;
    std::optional<std::string> error;
  };
  // Sends a one-shot message and returns at once; done turns true when the answer comes. The
  // callback holds a share of the answer, so one that arrives after the caller has let go still
  // has somewhere to write.
  std::shared_ptr<Answer> ask(const nlohmann::json& message, const std::string& application = "test.echo") {
    auto answer = std::make_shared<Answer>();
    ExtensionSender sender;
    sender.extensionId = kId;
    service->sendMessage(application, message, sender, [answer](nlohmann::json reply, std::optional<std::string> error) {
      EXPECT_FALSE(answer->done) << "answered twice";
      answer->done = true;
      answer->reply = std::move(reply);
      answer->error = std::move(error);
    });
    return answer;
  }

  struct Seen {
    std::vector<nlohmann::json> messages;
    bool closed = false;
    std::optional<std::string> error;
  };
  // Makes a port but does not connect it: the caller passes it to connect(). The callbacks share
  // ownership of seen, so it lives as long as the port can call them.
  std::pair<std::shared_ptr<ExtensionNativePort>, std::shared_ptr<Seen>> openPort(const std::string& application = "test.echo") {
    auto seen = std::make_shared<Seen>();
    auto made = std::make_shared<ExtensionNativePort>(
        kId, application, [seen](const nlohmann::json& message) { seen->messages.push_back(message); },
        [seen](const std::optional<std::string>& error) {
          seen->closed = true;
          seen->error = error;
        });
    return {made, seen};
  }

  // The order of these members matters. The service is destroyed first, then the clock it was
  // built with, then the folder its manifests are in.
  TempDir root;
  ManualClock clock;
  std::unique_ptr<NativeMessagingService> service;
};

TEST_F(NativeHosts, AOneShotMessageRunsTheHostInItsFolderWithTheOriginAndNothingElseOfOurs) {
  auto answer = ask({{"hello", "host"}});
  // The answer comes from a real child process, so the main loop has to run for it to arrive.
  ASSERT_TRUE(TestLoop::runUntil([&] { return answer->done; }));
  ASSERT_FALSE(answer->error) << *answer->error;
  EXPECT_EQ(answer->reply["echo"], nlohmann::json({{"hello", "host"}}));
  EXPECT_EQ(answer->reply["origin"], kOrigin);
  // The manifest lies in another folder than the program, so this shows that the host runs in the
  // program's folder.
  EXPECT_EQ(answer->reply["folder"], kEchoHost.parent_path().string());

  auto descriptors = ask({{"do", "descriptors"}});
  ASSERT_TRUE(TestLoop::runUntil([&] { return descriptors->done; }));
  // Standard input, output and error are all that the host finds open, so no other descriptor of
  // this process was passed on to it.
  EXPECT_EQ(descriptors->reply["descriptors"], nlohmann::json({0, 1, 2}));
}

TEST_F(NativeHosts, AOneShotMessageFailsWithTheRightSentence) {
  const struct {
    const char* what;
    // "tolva.socket" is served for ports. As the target of a one-shot message it is looked up like
    // any other host and not found.
    std::string application;
    nlohmann::json message;
    std::string error;
  } cases[] = {
      {"the host ends without answering", "test.echo", {{"do", "exit"}}, NativeHostProcess::exitedText},
      {"no such host", "test.missing", 1, NativeHostManifests::notFound},
      {"a bad name", "Test.Echo", 1, NativeHostManifests::invalidName},
      {"the browser's own name without a host", "tolva.socket", 1, NativeHostManifests::notFound},
  };
  for (const auto& c : cases) {
    auto answer = ask(c.message, c.application);
    ASSERT_TRUE(TestLoop::runUntil([&] { return answer->done; })) << c.what;
    EXPECT_EQ(answer->error, c.error) << c.what;
  }
}

TEST_F(NativeHosts, AOneShotMessageThatGetsNoAnswerEndsAtItsDeadline) {
  auto answer = ask({{"do", "nothing"}});
  // Real time passes here while the manual clock stands still, so the host can get the message
  // without the deadline coming nearer.
  TestLoop::spin(0.2);
  EXPECT_FALSE(answer->done);
  clock.advance(30.0);
  // No loop runs in between: advancing the clock has to deliver the overdue answer itself.
  ASSERT_TRUE(answer->done);
  EXPECT_EQ(answer->error, std::string(NativeMessagingService::noAnswerText));
}

TEST_F(NativeHosts, TheThirteenthFailureWithinASecondIsAnsweredASecondLate) {
  std::vector<std::shared_ptr<Answer>> answers;
  // The clock stands still, so all thirteen failures fall into the same instant. The first twelve
  // are answered within the call, and the throttle holds the thirteenth back for one second, which
  // the two half steps below pass through.
  for (int i = 0; i < 13; ++i) answers.push_back(ask(1, "test.missing"));
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(answers[i]->done) << i;
  EXPECT_FALSE(answers[12]->done);
  clock.advance(0.5);
  EXPECT_FALSE(answers[12]->done);
  clock.advance(0.5);
  ASSERT_TRUE(answers[12]->done);
  EXPECT_EQ(answers[12]->error, std::string(NativeHostManifests::notFound));
}

TEST_F(NativeHosts, APortCarriesMessagesBothWaysWholeAndInOrder) {
  auto [port, seen] = openPort();
  // connect() returns nothing on success and the error sentence on a refusal.
  ASSERT_EQ(service->connect(port), std::nullopt);
  port->fromExtension({{"do", "two in one"}});
  port->fromExtension({{"do", "in pieces"}});
  port->fromExtension({{"do", "not json"}});
  port->fromExtension("last");
  // Four messages bring five replies: "two in one" gives two, and for "not json" the broken frame
  // is dropped and the frame after it arrives.
  ASSERT_TRUE(TestLoop::runUntil([&] { return seen->messages.size() >= 5; }));
  std::vector<nlohmann::json> expected = {{{"part", 1}},
                                          {{"part", 2}},
                                          {{"pieces", "one frame, written in pieces"}},
                                          {{"after", "not json"}},
                                          {{"echo", "last"}, {"origin", kOrigin}, {"folder", kEchoHost.parent_path().string()}}};
  EXPECT_EQ(seen->messages, expected);
  EXPECT_FALSE(seen->closed);
}

TEST_F(NativeHosts, AHostsRepliesOverOneMiBArriveAndOnlyAFrameOverTheSafetyBoundEndsThePort) {
  const struct {
    size_t size;
    bool stopped;
  } cases[] = {{2 * 1024 * 1024, false},
               {NativeMessageFrames::longestFromHost, false},
               {NativeMessageFrames::longestFromHost + 1, true}};
  for (const auto& c : cases) {
    auto [port, seen] = openPort();
    ASSERT_EQ(service->connect(port), std::nullopt);
    port->fromExtension({{"do", "sized"}, {"size", c.size}});
    // Waits for either outcome, because an oversized frame brings no message but closes the port.
    ASSERT_TRUE(TestLoop::runUntil([&] { return !seen->messages.empty() || seen->closed; })) << c.size;
    EXPECT_EQ(seen->closed, c.stopped) << c.size;
    if (c.stopped) {
      EXPECT_EQ(seen->error, std::string(NativeHostProcess::exitedText));
      EXPECT_EQ(service->liveHosts(), 0u);
    } else {
      // The size counts the whole JSON text, so the string inside is shorter by its two quotes.
      EXPECT_EQ(seen->messages.at(0).get<std::string>().size(), c.size - 2);
      // Ends this round's host, so the count of zero in the last case is not disturbed by an
      // earlier one.
      port->extensionClosed();
    }
  }
}

TEST_F(NativeHosts, TheHostEndingClosesThePortAndThePortClosingEndsTheHost) {
  auto [port, seen] = openPort();
  ASSERT_EQ(service->connect(port), std::nullopt);
  port->fromExtension({{"do", "exit"}});
  ASSERT_TRUE(TestLoop::runUntil([&] { return seen->closed; }));
  EXPECT_EQ(seen->error, std::string(NativeHostProcess::exitedText));
  EXPECT_EQ(service->liveHosts(), 0u);

  auto [second, heard] = openPort();
  ASSERT_EQ(service->connect(second), std::nullopt);
  second->fromExtension({{"do", "descriptors"}});
  // The reply proves that the second host is up before the test closes the port on it.
  ASSERT_TRUE(TestLoop::runUntil([&] { return !heard->messages.empty(); }));
  EXPECT_EQ(service->liveHosts(), 1u);
  second->extensionClosed();
  // No loop runs here: closing the port takes the host off the count within the call, while a host
  // that ends by itself is noticed through the loop.
  EXPECT_EQ(service->liveHosts(), 0u);
  EXPECT_FALSE(heard->closed);  // the extension closed it; it is not told again
}

TEST_F(NativeHosts, APortIsRefusedWithTheLookupsSentence) {
  const struct {
    std::string application;
    std::string error;
  } cases[] = {{"", NativeMessagingService::noHostNamed},
               {"test.missing", NativeHostManifests::notFound},
               {"Bad", NativeHostManifests::invalidName}};
  for (const auto& c : cases) {
    auto [port, seen] = openPort(c.application);
    // A refusal comes back as the result of connect(). An empty name has its own sentence here,
    // although a one-shot message with an empty name goes to the browser.
    EXPECT_EQ(service->connect(port), c.error) << c.application;
  }
  EXPECT_EQ(service->liveHosts(), 0u);
}

TEST_F(NativeHosts, TheProbeIsAnsweredAndKeptAliveByOneTimerAndNeverReachesTheHost) {
  auto [port, seen] = openPort();
  ASSERT_EQ(service->connect(port), std::nullopt);
  const nlohmann::json probe = {{NativeMessagingService::handshakeKey, "here?"}};
  port->fromExtension(probe);
  port->fromExtension(probe);
  port->fromExtension({{NativeMessagingService::handshakeKey, "alive"}});
  const nlohmann::json here = {{NativeMessagingService::handshakeKey, "here"}};
  // These arrive within the calls, without the loop. Two probes give two answers, and the page's
  // own "alive" gives none.
  EXPECT_EQ(seen->messages, std::vector<nlohmann::json>({here, here}));
  clock.advance(NativeMessagingService::keepAliveInterval);
  const nlohmann::json alive = {{NativeMessagingService::handshakeKey, "alive"}};
  // Two probes have still started a single timer, so one interval brings one "alive" and not two.
  EXPECT_EQ(seen->messages, std::vector<nlohmann::json>({here, here, alive}));
  // Nothing of it reached the host, which echoes all it gets.
  port->fromExtension("after");
  // Two "here", one "alive" and the echo make four. A probe passed on to the host would have come
  // back as an echo as well.
  ASSERT_TRUE(TestLoop::runUntil([&] { return seen->messages.size() == 4; }));
  EXPECT_EQ(seen->messages.back()["echo"], "after");
  port->extensionClosed();
  clock.advance(NativeMessagingService::keepAliveInterval);
  // Closing the port also stops the timer, so another interval adds nothing.
  EXPECT_EQ(seen->messages.size(), 4u);
}

// Stands in for the browser's answerer: keeps what reached it and answers with the api it was asked.
struct HeardByTheBrowser : BrowserMessages {
  // Holds copies, since answer() gets references that need not outlive the call.
  std::vector<std::pair<nlohmann::json, ExtensionSender>> heard;
  void answer(const nlohmann::json& message, const ExtensionSender& sender,
              std::function<void(nlohmann::json)> done) override {
    heard.emplace_back(message, sender);
    done({{"value", message.value("api", "")}});
  }
};

TEST_F(NativeHosts, OneShotMessagesToTheBrowserItselfGoToItsAnswererWithTheBridgesSender) {
  HeardByTheBrowser browser;
  service->useBrowser(&browser);
  ExtensionSender sender;
  sender.extensionId = kId;
  sender.pageId = 7;
  sender.frameId = "3";
  sender.url = kOrigin + "popup.html";
  // For one-shot messages an empty application means the browser itself, just as "tolva" does.
  for (const std::string application : {"tolva", ""}) {
    std::optional<nlohmann::json> reply;
    service->sendMessage(application, {{"api", "permissions.granted"}, {"args", nlohmann::json::array()}}, sender,
                         [&](nlohmann::json answer, std::optional<std::string> error) {
                           EXPECT_FALSE(error) << *error;
                           reply = answer;
                         });
    ASSERT_TRUE(reply) << application;
    EXPECT_EQ(*reply, nlohmann::json({{"value", "permissions.granted"}})) << application;
  }
  ASSERT_EQ(browser.heard.size(), 2u);
  EXPECT_EQ(browser.heard[0].second.url, kOrigin + "popup.html");
  EXPECT_EQ(browser.heard[0].second.pageId, 7u);
  // Hosts are still hosts, and the bridge's name is not the browser's.
  auto answer = ask(1, "tolva.socket");
  ASSERT_TRUE(TestLoop::runUntil([&] { return answer->done; }));
  EXPECT_EQ(answer->error, std::string(NativeHostManifests::notFound));
  EXPECT_EQ(browser.heard.size(), 2u);
  // The service holds a plain pointer to a local of this test and outlives it, so the pointer is
  // cleared before the local goes.
  service->useBrowser(nullptr);
}

TEST_F(NativeHosts, APortToTheBrowserItselfStaysOpenAndSilent) {
  auto [port, seen] = openPort("tolva");
  ASSERT_EQ(service->connect(port), std::nullopt);
  port->fromExtension({{"anything", 1}});
  TestLoop::spin(0.1);
  // Twice the deadline of a one-shot message goes by, and a port must not be ended by it.
  clock.advance(60);
  EXPECT_TRUE(seen->messages.empty());
  EXPECT_FALSE(seen->closed);
  EXPECT_EQ(service->liveHosts(), 0u);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// Linux lists a process's arguments in this file with a zero byte after each, so splitting there
// gives them one by one. A process that is gone gives an empty list.
std::vector<std::string> commandLine(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> out;
  for (std::string part; std::getline(in, part, '\0');) out.push_back(part);
  return out;
}

// Debian's KeePassXC browser extension talks to "keepassxc-proxy", whose manifest KeePassXC writes into
// the Chromium folder of the user's configuration. Without a running KeePassXC the proxy takes the
// extension's messages and has no one to pass them to.
TEST(KeePassXCHost, IsFoundThroughItsManifestInTheUsersChromiumFolderAndStarted) {
  const std::string id = "oboonakemofpalcgghocfoadofidjkkk";  // the extension's id from its key
  const std::string origin = "chrome-extension://" + id + "/";
  test::TempDir config;
  // The lookup accepts only an executable file, so this test needs keepassxc-proxy installed at
  // the path given here.
  write(config / "chromium" / "NativeMessagingHosts" / "org.keepassxc.keepassxc_browser.json",
        nlohmann::json({{"name", "org.keepassxc.keepassxc_browser"},
                        {"description", "KeePassXC integration with native messaging support"},
                        {"path", "/usr/bin/keepassxc-proxy"},
                        {"type", "stdio"},
                        {"allowed_origins", {origin}}})
            .dump());
  ManualClock clock;
  // The Chromium folder is second in the default order. The google-chrome one does not exist under
  // this configuration and is passed over, and the system folders come later, so they cannot
  // decide.
  NativeMessagingService service(NativeHostManifests(NativeHostManifests::defaultFolders(config.path())), clock);
  bool closed = false;
  auto port = std::make_shared<ExtensionNativePort>(
      id, "org.keepassxc.keepassxc_browser", [](const nlohmann::json&) {},
      [&](const std::optional<std::string>&) { closed = true; });
  ASSERT_EQ(service.connect(port), std::nullopt);
  auto pids = service.hostProcesses();
  ASSERT_EQ(pids.size(), 1u);
  const int pid = pids[0];
  // Until the child has executed the program, its command line is not yet the expected one, so
  // wait for the two parts: program and origin.
  ASSERT_TRUE(TestLoop::runUntil([&] { return commandLine(pid).size() == 2; }));
  EXPECT_EQ(commandLine(pid), std::vector<std::string>({"/usr/bin/keepassxc-proxy", origin}));
  port->fromExtension({{"action", "get-databasehash"}, {"clientID", "test"}});
  // The result is left unused on purpose: this gives the proxy half a second to close the port,
  // which the next line says must not happen.
  TestLoop::runUntil([&] { return closed; }, 0.5);
  EXPECT_FALSE(closed);
  EXPECT_EQ(service.liveHosts(), 1u);
  port->extensionClosed();
  EXPECT_EQ(service.liveHosts(), 0u);
  // Signal 0 sends nothing and asks only whether the process exists. One that has ended but was
  // not waited for still counts as existing, so this also needs the service to have collected it.
  EXPECT_TRUE(TestLoop::runUntil([&] { return ::kill(pid, 0) != 0; }));
}

}  // namespace
}  // namespace tolva
