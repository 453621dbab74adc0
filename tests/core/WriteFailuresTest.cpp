/*
 * Follows a failed write from the place where it happens to the person who hears of it. A store
 * writes through AtomicFile, on the calling thread or through the WriteQueue's worker. The failure
 * reaches WriteFailures, which remembers the latest one and emits `reported` on the main loop's
 * thread. The failures are provoked with a file size limit, a plain file where a folder is needed,
 * or text that cannot be encoded. Tests built on the fixture use the process-wide queue and
 * WriteFailures, so what earlier tests left there must be cleared first.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <thread>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "TestLoop.h"
#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "core/Session.h"
#include "core/Space.h"
#include "core/WriteFailures.h"
#include "core/WriteQueue.h"

using namespace tolva;

namespace {

// No file of this process may grow past `bytes` while it lives: a longer write fails with EFBIG, as a
// full disk would, also for root (whom a read-only folder does not stop).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // By default SIGXFSZ ends the process. It must be ignored before the limit drops, so that a
    // write past the limit returns an error instead.
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. With the hard limit untouched, an ordinary user may raise
    // the soft one again in the destructor.
    rlimit limit{bytes, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in the reverse order: the old limit is back before the signal regains its old handling,
  // so the low limit is never in force while the signal could kill the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit before_{};
  void (*signal_)(int) = nullptr;
};

// A file that cannot be read becomes a text no test stores, so a comparison fails with a readable
// message instead of dereferencing an empty result.
std::string contents(const std::filesystem::path& file) { return AtomicFile::read(file).value_or("<missing>"); }

// Whatever the folder holds besides `keep`: a failed write must leave no temporary file behind.
std::vector<std::string> othersIn(const std::filesystem::path& folder, const std::string& keep) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != keep) out.push_back(entry.path().filename());
  return out;
}

// Runs what the main loop has ready (a failure told from the worker), without waiting for more.
void drainLoop() {
  // With FALSE the call does not block, and it returns false once it had nothing to dispatch,
  // which ends the loop. The null context is the default one.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class SharedWriteFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the flush finishes pending writes, draining delivers the failures they
    // left on the loop, and only then is the memory cleared. Connecting last keeps all of that out
    // of `told`.
    WriteQueue::shared().flush();
    drainLoop();  // failures told by earlier tests' writes are behind us
    WriteFailures::shared().forget();
    told_ = WriteFailures::shared().reported.connect([this](const WriteFailure& f) { told.push_back(f); });
  }
  // The shared object outlives the fixture and the slot captures `this`, so a connection left in
  // place would push into a destroyed vector at the next failure.
  void TearDown() override { told_.disconnect(); }

  std::vector<WriteFailure> told;

 private:
  sigc::connection told_;
};

}  // namespace

TEST(WriteFailures, EachStoreAndReasonIsToldOnceAndTheLatestStays) {
  WriteFailures failures;
  std::vector<WriteFailure> told;
  failures.reported.connect([&](const WriteFailure& f) { told.push_back(f); });
  EXPECT_EQ(failures.last(), std::nullopt);

  failures.report(Store::session, "/a/session.json", "Permission denied");
  failures.report(Store::session, "/a/session.json", "Permission denied");  // every save of a read-only folder
  failures.report(Store::session, "/a/session.json", "No space left on device");
  failures.report(Store::history, "/a/history.json", "Permission denied");
  failures.report(Store::history, "/a/history.json", "Permission denied");

  // Five reports give three entries: the second and the fifth repeat a store and reason already
  // told, while a new reason for the same store counts as new.
  std::vector<WriteFailure> expected{{Store::session, "/a/session.json", "Permission denied"},
                                     {Store::session, "/a/session.json", "No space left on device"},
                                     {Store::history, "/a/history.json", "Permission denied"}};
  EXPECT_EQ(told, expected);
  EXPECT_EQ(failures.last(), (WriteFailure{Store::history, "/a/history.json", "Permission denied"}));

  failures.forget();
  EXPECT_EQ(failures.last(), std::nullopt);
  // Forgetting also clears what counts as already told, so the very first report is told again and
  // the count goes from 3 to 4.
  failures.report(Store::session, "/a/session.json", "Permission denied");
  EXPECT_EQ(told.size(), 4u);
}

TEST(WriteFailures, NoticesNameWhatThePersonWouldLose) {
  struct Case {
    Store store;
    std::string notice;
  } cases[] = {
      {Store::session, "Tolva could not save your open tabs: Disk full"},
      {Store::spaces, "Tolva could not save your spaces: Disk full"},
      {Store::history, "Tolva could not save your history: Disk full"},
      {Store::downloads, "Tolva could not save the list of downloads: Disk full"},
      {Store::settings, "Tolva could not save your settings: Disk full"},
      {Store::bookmarks, "Tolva could not save your bookmarks: Disk full"},
      {Store::icons, ""},  // fetched again on the next visit
      {Store::other, ""},
  };
  // An empty notice means the person is not bothered: losing icons or `other` data has no message.
  for (const auto& c : cases) {
    SCOPED_TRACE(WriteFailures::name(c.store));
    EXPECT_EQ(WriteFailures::notice({c.store, "/f", "Disk full"}), c.notice);
  }
}

TEST(WriteFailures, AFailureOffTheMainThreadIsToldOnTheMainLoop) {
  WriteFailures failures;
  std::vector<std::thread::id> toldOn;
  failures.reported.connect([&](const WriteFailure&) { toldOn.push_back(std::this_thread::get_id()); });
  std::thread worker([&] { failures.reportLater(Store::downloads, "/a/downloads.json", "Input/output error"); });
  // Joining first makes the later reads of `toldOn` free of races, and proves that the worker's
  // own thread did not emit the signal.
  worker.join();
  // Known at once; told only from the loop.
  EXPECT_EQ(failures.last(), (WriteFailure{Store::downloads, "/a/downloads.json", "Input/output error"}));
  EXPECT_TRUE(toldOn.empty());
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !toldOn.empty(); }, 5));
  // Comparing whole vectors checks two things at once: the slot ran exactly once, and on this
  // thread.
  EXPECT_EQ(toldOn, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(AtomicFileFailure, SaysWhyAndLeavesTheOldFile) {
  test::TempDir dir;
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  ASSERT_TRUE(AtomicFile::write(dir / "store.json", "old"));
  struct Case {
    const char* name;
    std::filesystem::path file;
    std::string reason;
  } cases[] = {
      {"parent is a file", dir / "blocker" / "store.json", "Not a directory"},
      {"folder under a file", dir / "blocker" / "deeper" / "store.json", "Not a directory"},
      {"a folder in the file's place", dir.path(), "Is a directory"},
  };
  // The first two rows fail because `blocker` is a plain file in the middle of the path; the last
  // one because the target itself is an existing folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = AtomicFile::write(c.file, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, c.reason);
  }
  {
    // 64 bytes against a limit of 8. The block ends the limit before the checks below read the
    // folder.
    FileSizeLimit limit(8);
    auto written = AtomicFile::write(dir / "store.json", std::string(64, 'x'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "File too large");
  }
  EXPECT_EQ(contents(dir / "store.json"), "old");
  EXPECT_EQ(othersIn(dir.path(), "store.json"), std::vector<std::string>{"blocker"});
}

TEST_F(SharedWriteFailures, ASessionThatCannotBeWrittenIsToldAndTheStoredOneStays) {
  auto file = *Session::url(Space::defaultID);
  const std::vector<Session::Entry> stored{{"https://a.test/", "A", std::nullopt, std::nullopt}};
  Session::save(true, Space::defaultID, stored, 0);
  // The stored text serves twice: its size becomes the limit, and its content is what must
  // survive.
  const std::string before = contents(file);
  ASSERT_EQ(Session::read(Space::defaultID).shape.tabs, stored);

  // The address with 200 extra letters makes the encoded session longer than the stored one, so it
  // cannot fit under a limit of exactly that size.
  const std::vector<Session::Entry> longer{{"https://a.test/", "A", std::nullopt, std::nullopt},
                                           {"https://b.test/" + std::string(200, 'b'), "B", std::nullopt, std::nullopt}};
  {
    FileSizeLimit limit(before.size());
    Session::save(true, Space::defaultID, longer, 1);   // on the calling thread
    Session::save(false, Space::defaultID, longer, 1);  // through the queue's worker
    // Flushed inside the block, so that the worker makes its attempt while the limit still holds.
    WriteQueue::shared().flush();
  }
  // Told once: the same store failed for the same reason twice.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !told.empty(); }, 5));
  // Waiting stopped at the first failure told. Draining lets a wrongly repeated one arrive as
  // well, before the list is compared.
  drainLoop();
  EXPECT_EQ(told, (std::vector<WriteFailure>{{Store::session, file, "File too large"}}));
  EXPECT_EQ(WriteFailures::shared().last(), (WriteFailure{Store::session, file, "File too large"}));

  // Text that cannot be encoded is a failed save too.
  Session::save(true, Space::defaultID, {{"https://a.test/", "\xff", std::nullopt, std::nullopt}}, 0);
  // The byte 0xff never occurs in valid UTF-8. This save ran on the calling thread, so its failure
  // is there without running the loop.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], (WriteFailure{Store::session, file, WriteFailures::unencodable()}));

  EXPECT_EQ(contents(file), before);
  EXPECT_EQ(Session::read(Space::defaultID).shape.tabs, stored);
}

TEST_F(SharedWriteFailures, SettingsAndSpacesThatCannotBeWrittenAreToldAndTheStoredOnesStay) {
  test::TempDir dir;
  Defaults suite(dir / "settings.json");
  suite.set("kept", true);
  const std::string before = contents(dir / "settings.json");
  {
    // The file must hold the old key and 200 more characters, so a limit of its present size is
    // certain to be exceeded.
    FileSizeLimit limit(before.size());
    suite.set("added", std::string(200, 'x'));
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (WriteFailure{Store::settings, dir / "settings.json", "File too large"}));
  EXPECT_EQ(contents(dir / "settings.json"), before);
  // A second object over the same file sees only what reached the disk, whereas `suite` still
  // answers from memory.
  EXPECT_EQ(Defaults(dir / "settings.json").keys(), std::vector<std::string>{"kept"});
  EXPECT_EQ(suite.string("added"), std::string(200, 'x'));  // still in use while running

  std::ofstream(dir / "blocker") << "";
  Defaults blocked(dir / "blocker" / "suite.json");
  blocked.set("a", 1);
  // Spaces are given a folder and add `spaces.json` themselves. Here that folder is a plain file,
  // so the write fails just as the settings' does.
  Space::save({Space::first()}, dir / "blocker");
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[1], (WriteFailure{Store::settings, dir / "blocker" / "suite.json", "Not a directory"}));
  EXPECT_EQ(told[2], (WriteFailure{Store::spaces, dir / "blocker" / "spaces.json", "Not a directory"}));
}
