/*
 * Drives an extension's storage areas (local, sync, session, managed) the way a page or content
 * script would: it sends a named method with JSON arguments, then checks the answer, the events
 * sent out and, for some tests, the database file on disk. The fixture loads one extension and
 * keeps its context and id, and the calls name that id as their sender. Time comes from a
 * hand-driven clock, so write limits can be crossed without waiting. Tests that restart, remove or
 * damage stored data unload the extension first and load it again before asking on its behalf.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ExtensionApiHarness.h"
#include "TempDir.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionDatabases.h"
#include "extensions/engine/ExtensionStorage.h"

namespace tolva {
namespace extension_storage_test {

using nlohmann::json;
using test::ask;

// Malformed text throws from the parser, so a typing slip in an expected value fails the test
// instead of being compared.
json J(const char* text) { return json::parse(text); }

class Storage : public ::testing::Test {
 protected:
  // The constructor body runs after the members below are built, so load can already use contexts.
  Storage() { load(); }

  // Replaces context and id, so a test that unloads the extension must call this again before
  // using either. ASSERT_TRUE returns from this function alone and needs it to be void; when the
  // first load fails, context stays null.
  void load(std::shared_ptr<const Extension> extension = test::apiFixture()) {
    auto loaded = contexts.load(std::move(extension));
    ASSERT_TRUE(loaded) << loaded.error().message;
    context = *loaded;
    id = context->id();
  }
  // The call's result, failing the test on an error.
  json ok(const std::string& space, const std::string& method, json args = json::array()) {
    // The expectations here report a failure without stopping, so the result is returned even
    // after an error.
    const auto answer = ask(storage, test::pageSender(id), space, method, std::move(args));
    EXPECT_TRUE(answer->answered);
    EXPECT_FALSE(answer->error) << space << "." << method << ": " << answer->error.value_or("");
    return answer->result;
  }
  // A call that unexpectedly succeeds gives "(no error)", which matches no expected message, so
  // the comparison fails with a readable text. A null sender stands for the extension's own page.
  std::string failure(const std::string& space, const std::string& method, json args,
                      const ExtensionSender* sender = nullptr) {
    const auto answer = ask(storage, sender ? *sender : test::pageSender(id), space, method, std::move(args));
    EXPECT_TRUE(answer->answered);
    return answer->error.value_or("(no error)");
  }

  // Members are built from here downwards and destroyed in reverse. The folder comes first because
  // databases takes its path, and storage follows the contexts, databases, events and clock it is
  // handed.
  test::TempDir folder;
  ManualClock clock{1.8e9};
  test::AskingDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  ExtensionDatabases databases{folder / "Extension Storage"};
  test::RecordedEvents events;
  ExtensionStorage storage{contexts, databases, events, clock};
  std::shared_ptr<ExtensionContext> context;
  std::string id;
};

TEST_F(Storage, GetTakesEveryArgumentShapeChromeDoes) {
  // In nlohmann's brace syntax a list made up of pairs that start with a string becomes an object.
  // The outer json::array is the argument list and keeps its single object wrapped as the first
  // argument.
  ok("storage.local", "set", json::array({{{"a", 1}, {"b", "two"}, {"c", {{"deep", json::array({1, 2})}}}, {"n", nullptr}}}));
  struct Case {
    const char* name;
    json args;
    json expected;
  } cases[] = {
      {"nothing", json::array(), {{"a", 1}, {"b", "two"}, {"c", {{"deep", {1, 2}}}}, {"n", nullptr}}},
      {"null", json::array({nullptr}), {{"a", 1}, {"b", "two"}, {"c", {{"deep", {1, 2}}}}, {"n", nullptr}}},
      {"one key", json::array({"b"}), {{"b", "two"}}},
      {"missing key", json::array({"zzz"}), json::object()},
      {"list", json::array({json::array({"a", "zzz", "c"})}), {{"a", 1}, {"c", {{"deep", {1, 2}}}}}},
      {"empty list", json::array({json::array()}), json::object()},
      {"defaults", json::array({{{"a", 0}, {"x", "fallback"}}}), {{"a", 1}, {"x", "fallback"}}},
      {"empty defaults", json::array({json::object()}), json::object()},
  };
  // In the "defaults" case the stored a, 1, wins over the default 0, while x is not stored and
  // comes back as "fallback". Stored keys the defaults do not name are left out.
  for (const auto& c : cases) EXPECT_EQ(ok("storage.local", "get", c.args), c.expected) << c.name;

  const std::string noSignature = "No matching signature.";
  // A number, a boolean and a list mixing strings with a number are refused as a whole; the string
  // in the mixed list does not rescue the call.
  for (const json& bad : {json::array({5}), json::array({true}), json::array({json::array({"a", 1})})})
    EXPECT_NE(failure("storage.local", "get", bad).find(noSignature), std::string::npos) << bad.dump();
  EXPECT_NE(failure("storage.local", "set", json::array({"a"})).find(noSignature), std::string::npos);
  // Unlike get, which reads everything when given no argument, remove must be told what to remove.
  EXPECT_NE(failure("storage.local", "remove", json::array()).find(noSignature), std::string::npos);
  EXPECT_NE(failure("storage.local", "getBytesInUse", json::array({7})).find(noSignature), std::string::npos);

  EXPECT_EQ(ok("storage.local", "getKeys"), json::array({"a", "b", "c", "n"}));
  ok("storage.local", "remove", json::array({"a"}));
  // A list may name keys that are not stored: b goes, zzz is ignored and no error comes back.
  ok("storage.local", "remove", json::array({json::array({"b", "zzz"})}));
  EXPECT_EQ(ok("storage.local", "get"), json({{"c", {{"deep", {1, 2}}}}, {"n", nullptr}}));
  ok("storage.local", "clear");
  EXPECT_EQ(ok("storage.local", "get"), json::object());
}

TEST_F(Storage, BytesInUseCountKeysAndJsonAsChromeDoes) {
  ok("storage.sync", "set", json::array({{{"key", "value"}, {"n", 12}}}));
  EXPECT_EQ(ok("storage.sync", "getBytesInUse", json::array({"key"})), 3 + 7);  // key + "\"value\""
  // The number 12 is two characters of JSON, so n costs 1 + 2 = 3 beside the 10 of key. The
  // missing key adds nothing.
  EXPECT_EQ(ok("storage.sync", "getBytesInUse", json::array({json::array({"key", "n", "missing"})})), 10 + 3);
  EXPECT_EQ(ok("storage.sync", "getBytesInUse"), 13);
  // An empty list asks about no keys and gives 0, whereas no argument, or null as below, asks
  // about the whole area.
  EXPECT_EQ(ok("storage.sync", "getBytesInUse", json::array({json::array()})), 0);
  ok("storage.session", "set", json::array({{{"s", true}}}));
  EXPECT_EQ(ok("storage.session", "getBytesInUse", json::array({nullptr})), 1 + 4);
}

TEST_F(Storage, QuotasRefuseTheWholeWriteWithChromesErrors) {
  // One item stored beforehand shows that a refused write leaves older data in place, and it
  // counts towards the item limit below.
  ok("storage.sync", "set", json::array({{{"keep", "me"}}}));
  struct Case {
    const char* name;
    const char* space;
    json items;
    // For "item too big" the value is 8192 characters plus two quotes, and the key adds 3, making
    // 8197 bytes. The item "small" would fit by itself but must not be stored either.
    const char* error;
  } cases[] = {
      {"item too big", "storage.sync", {{"big", std::string(8192, 'x')}, {"small", 1}}, "QUOTA_BYTES_PER_ITEM quota exceeded"},
      {"total too big", "storage.sync", [] {
         json items;
         // Each item takes 8002 bytes of JSON plus a key of 2 or 3, so it passes the per-item
         // check. Together the twenty come to 160090 bytes, and the total is what refuses them.
         for (int i = 0; i < 20; ++i) items["k" + std::to_string(i)] = std::string(8000, 'x');
         return items;
       }(), "QUOTA_BYTES quota exceeded"},
      {"too many items", "storage.sync", [] {
         json items;
         // With "keep" already stored these make 513 items. The values are short numbers so that
         // the count, not the bytes, is the limit reached.
         for (int i = 0; i < 512; ++i) items["k" + std::to_string(i)] = i;
         return items;
       }(), "MAX_ITEMS quota exceeded"},
      {"local total", "storage.local", {{"huge", std::string(ExtensionStorage::localQuotaBytes, 'x')}}, "QUOTA_BYTES quota exceeded"},
      {"session total", "storage.session", {{"huge", std::string(ExtensionStorage::sessionQuotaBytes, 'x')}}, "QUOTA_BYTES quota exceeded"},
  };
  for (const auto& c : cases) {
    // For the local and session cases the value alone equals the quota in characters; its two
    // quotes and the four letters of the key put it 6 bytes over.
    EXPECT_EQ(failure(c.space, "set", json::array({c.items})), c.error) << c.name;
    // The sync area still holds just the item stored at the start, and the other two areas hold
    // nothing, so no part of a refused write got through.
    EXPECT_EQ(ok(c.space, "getKeys"), std::string(c.space) == "storage.sync" ? json::array({"keep"}) : json::array()) << c.name;
  }
  // Exactly at the limit is allowed: 511 new items beside the one kept.
  json items;
  for (int i = 0; i < 511; ++i) items["k" + std::to_string(i)] = i;
  ok("storage.sync", "set", json::array({items}));
  EXPECT_EQ(ok("storage.sync", "getKeys").size(), 512u);
  // One event is for "keep" and one for the whole batch of 511: a set sends a single event however
  // many keys it writes, and the refused writes sent none.
  EXPECT_TRUE(events.named("storage.onChanged").size() == 2);
}

TEST_F(Storage, UnlimitedStorageLiftsTheLocalQuota) {
  // The permission is granted after loading, so the quota check has to see the context's current
  // permissions at the time of the write.
  context->grant("unlimitedStorage");
  ok("storage.local", "set", json::array({{{"huge", std::string(ExtensionStorage::localQuotaBytes, 'x')}}}));
  EXPECT_GT(ok("storage.local", "getBytesInUse").get<size_t>(), ExtensionStorage::localQuotaBytes);
}

TEST_F(Storage, SyncWritesAreLimitedPerMinuteAndHour) {
  // Each write stores its own index, so the last accepted value tells how many writes got through.
  for (size_t i = 0; i < ExtensionStorage::syncWritesPerMinute; ++i) ok("storage.sync", "set", json::array({{{"n", i}}}));
  EXPECT_EQ(failure("storage.sync", "set", json::array({{{"n", -1}}})),
            "This request exceeds the MAX_WRITE_OPERATIONS_PER_MINUTE quota.");
  // The refused write did not replace the value: 119 is the index of the 120th accepted one.
  // Reading still works while writes are refused.
  EXPECT_EQ(ok("storage.sync", "get", json::array({"n"})), json({{"n", 119}}));
  ok("storage.local", "set", json::array({{{"n", 1}}}));  // other areas have no such limit
  // Moves just past the minute, so the next sync write is accepted again. The earlier writes still
  // count towards the hour.
  clock.advance(61);
  ok("storage.sync", "remove", json::array({"n"}));
  // A hundred writes a round, 101 with the remove above, stay below the 120 a minute, so only the
  // hourly limit can stop the loop. Twenty rounds move the clock 1220 seconds, well inside the
  // hour.
  for (int minute = 0; minute < 20; ++minute) {
    for (int i = 0; i < 100; ++i) {
      // Asks directly because ok would fail the test on the error awaited here. The area is
      // already empty, so this also shows that a clear with nothing to delete uses up a write.
      const auto answer = ask(storage, test::pageSender(id), "storage.sync", "clear");
      if (answer->error) {
        EXPECT_EQ(*answer->error, "This request exceeds the MAX_WRITE_OPERATIONS_PER_HOUR quota.");
        // Adds the 120 sets and the remove to the clears accepted so far. With a limit of 1800 the
        // refusal comes at minute 16, i 79: 1600 + 79 + 121 = 1800.
        EXPECT_GE(minute * 100 + i + 121, 1800);
        return;
      }
    }
    clock.advance(61);
  }
  FAIL() << "the hourly limit never applied";
}

TEST_F(Storage, OnChangedCarriesOnlyRealChangesWithOldAndNewValues) {
  ok("storage.local", "set", json::array({{{"a", 1}, {"b", {{"x", 1}}}}}));
  // Key a is written with the value it has, so the event leaves it out; b is compared by its
  // content and c is new, without an oldValue.
  ok("storage.local", "set", json::array({{{"a", 1}, {"b", {{"x", 2}}}, {"c", "new"}}}));
  ok("storage.local", "set", json::array({{{"a", 1}}}));     // nothing changes: no event
  ok("storage.local", "remove", json::array({"missing"}));  // nothing to remove: no event
  ok("storage.local", "remove", json::array({json::array({"a", "missing"})}));
  // Clearing reports the remaining keys together in one event, each with its oldValue alone.
  ok("storage.local", "clear");
  ok("storage.local", "clear");  // already empty: no event
  const auto changed = events.named("storage.onChanged");
  ASSERT_EQ(changed.size(), 4u);
  EXPECT_EQ(changed[0].args, J(R"([{"a": {"newValue": 1}, "b": {"newValue": {"x": 1}}}, "local"])"));
  EXPECT_EQ(changed[1].args,
            J(R"([{"b": {"oldValue": {"x": 1}, "newValue": {"x": 2}}, "c": {"newValue": "new"}}, "local"])"));
  EXPECT_EQ(changed[2].args, J(R"([{"a": {"oldValue": 1}}, "local"])"));
  EXPECT_EQ(changed[3].args, J(R"([{"b": {"oldValue": {"x": 2}}, "c": {"oldValue": "new"}}, "local"])"));
  for (const auto& e : changed) EXPECT_EQ(e.extensionId, id);
  // Each change also reaches the area's own event.
  const auto areaChanged = events.named("storage.local.onChanged");
  ASSERT_EQ(areaChanged.size(), 4u);
  // The area's own event carries just the changes, without the area name that the general event
  // has as its second argument.
  EXPECT_EQ(areaChanged[0].args, json::array({changed[0].args[0]}));
}

TEST_F(Storage, SessionIsClosedToContentScriptsUntilOpened) {
  // The same extension id as the page sender, so the refusals below come from the kind of sender
  // and not from another extension.
  const auto content = test::contentSender(id);
  ok("storage.session", "set", json::array({{{"token", "secret"}}}));
  // The change event carries the values, so while the area is closed it is marked for pages only;
  // otherwise content scripts could read through events what get refuses them.
  EXPECT_TRUE(events.sent.back().pagesOnly);
  EXPECT_EQ(failure("storage.session", "get", json::array(), &content), "Access to storage is not allowed from this context.");
  // Checked before the area is opened: a content script cannot open it for itself.
  EXPECT_EQ(failure("storage.session", "setAccessLevel", json::array({{{"accessLevel", "TRUSTED_AND_UNTRUSTED_CONTEXTS"}}}), &content),
            "Context cannot set the storage access level");
  // A page may set levels, yet the local area does not take one.
  EXPECT_EQ(failure("storage.local", "setAccessLevel", json::array({{{"accessLevel", "TRUSTED_CONTEXTS"}}})),
            "This StorageArea is not available for setting access level");
  ok("storage.session", "setAccessLevel", json::array({{{"accessLevel", "TRUSTED_AND_UNTRUSTED_CONTEXTS"}}}));
  const auto answer = ask(storage, content, "storage.session", "get");
  EXPECT_EQ(answer->result, json({{"token", "secret"}}));
  ok("storage.session", "set", json::array({{{"token", "other"}}}));
  // Opening the area also changes where later events go, not just who may call get.
  EXPECT_FALSE(events.sent.back().pagesOnly);
  // Local storage is open to content scripts from the start.
  EXPECT_FALSE(ask(storage, content, "storage.local", "get")->error);
}

TEST_F(Storage, ManagedIsEmptyAndReadOnly) {
  EXPECT_EQ(ok("storage.managed", "get"), json::object());
  // Defaults still work on an empty area: the caller's own value for policy comes back.
  EXPECT_EQ(ok("storage.managed", "get", json::array({{{"policy", 1}}})), json({{"policy", 1}}));
  EXPECT_EQ(ok("storage.managed", "getBytesInUse"), 0);
  EXPECT_EQ(failure("storage.managed", "set", json::array({{{"a", 1}}})), "This is a read-only store.");
}

TEST_F(Storage, NoStoragePermissionNoStorage) {
  // The extension stays loaded here, so the error is about the permission. The unknown id below
  // has no context at all and gets a different error.
  context->deny("storage");
  EXPECT_EQ(failure("storage.local", "get", json::array()), "The \"storage\" permission is required.");
  auto stranger = test::pageSender("local-99999999");
  EXPECT_EQ(failure("storage.local", "get", json::array(), &stranger), "Extension context invalidated.");
}

TEST_F(Storage, LocalAndSyncSurviveReopeningSessionDoesNot) {
  ok("storage.local", "set", json::array({{{"kept", {{"list", {1, 2, 3}}}}, {"ünïcode", "ключ"}}}));
  ok("storage.sync", "set", json::array({{{"synced", true}}}));
  ok("storage.session", "set", json::array({{{"gone", 1}}}));
  // Unloading comes before the second set of objects opens the same folder, and load below then
  // makes a new context under contexts.
  ASSERT_TRUE(contexts.unload(id));
  {
    // A fresh set of objects over the same folder, as after a restart.
    ExtensionDatabases reopened{folder / "Extension Storage"};
    ExtensionStorage again{contexts, reopened, events, clock};
    load();
    const auto answer = ask(again, test::pageSender(id), "storage.local", "get");
    EXPECT_EQ(answer->result, json({{"kept", {{"list", {1, 2, 3}}}}, {"ünïcode", "ключ"}}));
    EXPECT_EQ(ask(again, test::pageSender(id), "storage.sync", "get")->result, json({{"synced", true}}));
    EXPECT_EQ(ask(again, test::pageSender(id), "storage.session", "get")->result, json::object());
    // The key is 4 bytes and its JSON, {"list":[1,2,3]}, is 16, so the count after reopening is
    // 20.
    EXPECT_EQ(ask(again, test::pageSender(id), "storage.local", "getBytesInUse", json::array({"kept"}))->result,
              4 + json({{"list", {1, 2, 3}}}).dump().size());
  }
}

TEST_F(Storage, RemovingTheExtensionDeletesItsDatabase) {
  ok("storage.local", "set", json::array({{{"a", 1}}}));
  // The path is taken while the extension is loaded, so the same file can be checked after it is
  // gone.
  const auto file = databases.file(id);
  EXPECT_TRUE(std::filesystem::exists(file));
  contexts.unload(id);
  storage.erase(id);
  EXPECT_FALSE(std::filesystem::exists(file));
  // SQLite keeps recent writes in a side file with this ending, so deleting the main file alone
  // would leave stored data behind.
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  load();
  // The same storage object serves the extension again after the erase, starting from an empty
  // area instead of an old connection or remembered values.
  EXPECT_EQ(ok("storage.local", "get"), json::object());
}

// The id becomes part of a path, so a refused one gives an empty path, a null database and a false
// erase. Parent steps, slashes, capitals and a bare word are all turned down.
TEST_F(Storage, ExtensionIdsAreCheckedBeforeTheyNameAFile) {
  EXPECT_EQ(databases.file("local-0a0b0c0d"), folder / "Extension Storage" / "local-0a0b0c0d.sqlite");
  for (const char* id : {"", "../escape", "local-0a0b0c0d/../../x", "LOCAL-0A0B0C0D", "abc"}) {
    EXPECT_TRUE(databases.file(id).empty()) << id;
    EXPECT_EQ(databases.open(id), nullptr) << id;
    EXPECT_FALSE(databases.erase(id)) << id;
  }
}

TEST_F(Storage, ACorruptDatabaseGivesAClearErrorAndIsLeftAlone) {
  contexts.unload(id);
  const auto file = databases.file(id);
  // Nothing has been stored yet in this test, so the folder may not exist, and the stream below
  // would not create it.
  std::filesystem::create_directories(file.parent_path());
  const std::string garbage(4096, '\x5a');
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // the extension loads. They lack the header SQLite expects.
  std::ofstream(file, std::ios::binary) << garbage;
  load();
  const auto error = failure("storage.local", "get", json::array());
  EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
  EXPECT_NE(failure("storage.local", "set", json::array({{{"a", 1}}})).find("could not be read"), std::string::npos);
  EXPECT_EQ(context->errors().size(), 1u);  // reported once, not per call
  std::ifstream in(file, std::ios::binary);
  // Compares the whole file, so replacing or repairing the user's damaged database, even after a
  // set, would fail here.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  // The session area needs no file and still works.
  ok("storage.session", "set", json::array({{{"a", 1}}}));
}

}  // namespace extension_storage_test
}  // namespace tolva
