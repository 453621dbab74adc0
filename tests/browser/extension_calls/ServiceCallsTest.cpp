// The namespaces the browser answers from desktop services: notifications, speech, font settings,
// management and language detection. A real engine with loaded extensions and the dispatcher in front;
// the desktop's notification list and speech synthesizer are fakes that keep what they were asked.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "BrowserCallsFixture.h"
#include "browser/extension_calls/FontSettingCalls.h"
#include "browser/extension_calls/ManagementCalls.h"
#include "browser/extension_calls/NotificationCalls.h"
#include "browser/extension_models/NotificationCenter.h"
#include "browser/extension_calls/SpeechCalls.h"
#include "platform/SpeechSynthesizer.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// This id has an empty permission list in its manifest, so it also stands for an extension that
// asked for nothing. Management answers are expected to call its install type "development",
// against "normal" for kStore.
constexpr const char* kLocal = "local-0000000c";  // loaded from a folder; no short name, no description
constexpr const char* kStore = "abcdefghijklmnopabcdefghijklmnop";  // from the store; every name given

// Both lists grow until a test clears them. A test can therefore clear posted between steps and
// still read withdrawn as the sum of the whole run.
struct FakeNotices : NotificationCenter {
  std::vector<Notice> posted;
  std::vector<std::string> withdrawn;
  void post(const Notice& notice) override { posted.push_back(notice); }
  void withdraw(const std::string& id) override { withdrawn.push_back(id); }
};

// What the synthesizer was asked, in order, as short lines ("stop", "voice Alex", "rate 1.5", "say hi").
struct FakeSpeaker : SpeechSynthesizer {
  // Points at the fixture's list and does not own it. The synthesizer belongs to SpeechCalls, so
  // the list has to outlive that object.
  std::vector<std::string>* log;
  std::vector<Voice> installed;
  // Set by speak and cleared only by stop, so a paused synthesizer still counts as speaking. The
  // first tts.isSpeaking row, which comes after pause and resume, relies on this.
  bool talking = false;
  FakeSpeaker(std::vector<std::string>* asked, std::vector<Voice> voices) : log(asked), installed(std::move(voices)) {}
  std::vector<Voice> voices() override { return installed; }
  void useVoice(const std::string& name) override { log->push_back("voice " + name); }
  // The %g format drops trailing zeros, so 1.5 is logged as "rate 1.5" and 2.0 would be "rate 2".
  // The longest text %g can give fits the 32 bytes easily.
  void useRate(double rate) override {
    char text[32];
    std::snprintf(text, sizeof text, "rate %g", rate);
    log->push_back(text);
  }
  void speak(const std::string& text) override {
    log->push_back("say " + text);
    talking = true;
  }
  void stop() override {
    log->push_back("stop");
    talking = false;
  }
  void pause() override { log->push_back("pause"); }
  void resume() override { log->push_back("resume"); }
  bool speaking() const override { return talking; }
};

// Each handler gets its desktop side through its constructor, as a reference or a callback into
// this fixture. Whatever a handler uses is declared before it, because members are built in order
// and destroyed in reverse: notices before notifications, spoken before speech.
struct ServiceCalls : test::BrowserCallsFixture {
  FakeNotices notices;
  // Counts over a whole test, not per case. In the notification table only the two rows without a
  // string id draw a number, so they get MADE-1 and MADE-2, and reordering them changes the
  // expected texts.
  int madeIds = 0;
  NotificationCalls notifications{notices, [this] { return "MADE-" + std::to_string(++madeIds); }};
  std::vector<std::string> spoken;
  int speakersMade = 0;
  // A factory rather than a finished synthesizer, so that the test can count how often one is
  // made. The voices cover three forms of language: "en_US" must come out as "en-US", "ru-RU"
  // stays as it is and an empty one stays empty.
  SpeechCalls speech{[this] {
    ++speakersMade;
    return std::make_unique<FakeSpeaker>(&spoken, std::vector<SpeechSynthesizer::Voice>{
                                                      {"Alex", "en_US"}, {"Milena", "ru-RU"}, {"Plain", ""}});
  }};
  FontSettingCalls fonts{[] { return std::vector<std::string>{"DejaVu Sans", "Monospace", "Noto Serif"}; }};
  std::vector<std::string> detected;
  // Stands in for the language detector and gives the same answer whatever the text. What a test
  // learns from it is the text that arrived, kept in detected.
  ManagementCalls management{[this](const std::string& text) {
    detected.push_back(text);
    return json{{"isReliable", true}, {"languages", {{{"language", "xx"}, {"percentage", 99}}}}};
  }};

  // The manifests are written before the engine starts. The short name and the description stand
  // only there, not in the records given to start, so the management answers depend on these
  // files.
  void SetUp() override {
    writeManifest(kLocal, json{{"manifest_version", 3}, {"name", "Local Helper"}, {"version", "0.3"}});
    // The "management" permission here is what lets this extension see the others in
    // management.getAll. The local one lacks it and gets just its own record.
    writeManifest(kStore, json{{"manifest_version", 3},
                               {"name", "Store Helper"},
                               {"short_name", "Helper"},
                               {"description", "Helps from the store"},
                               {"version", "2.1.0"},
                               {"permissions", json::array({"notifications", "tts", "management"})}});
    start({{kLocal, "Local Helper", "0.3", true, false, {}, std::nullopt, std::nullopt},
           {kStore, "Store Helper", "2.1.0", true, false, {}, std::nullopt, std::nullopt}});
    // The dispatcher is given plain addresses and the fixture keeps the handlers. The management
    // handler also answers i18n.detectLanguage, which is why it was built with the detector.
    dispatcher->plug(BrowserCallDispatcher::Group::notifications, &notifications);
    dispatcher->plug(BrowserCallDispatcher::Group::speech, &speech);
    dispatcher->plug(BrowserCallDispatcher::Group::fontSettings, &fonts);
    dispatcher->plug(BrowserCallDispatcher::Group::management, &management);
  }

  // The reply, which every one of these members gives at once.
  json call(const std::string& api, const json& args = json::array(), const std::string& id = kStore) {
    // The calling extension comes first in callFrom but last here, where it can be left out and is
    // then the store extension.
    return callFrom(id, api, args);
  }
};

// Puts the four compared fields on one line. When a call gives no usable title, the extension's
// name appears twice, once as the title and once as the subtitle.
std::string shown(const NotificationCenter::Notice& n) {
  return n.id + " | " + n.title + " | " + n.subtitle + " | " + n.body;
}

}  // namespace

// The desktop sees each id with the extension's id and a dot in front, so two extensions can both
// use "a" without meeting. The extension itself is answered with the bare id.
TEST_F(ServiceCalls, NotificationsArePostedUnderTheExtensionsNameAndOnlyPostedAndWithdrawn) {
  struct Case {
    // The whole argument list of the call. {{{"message", "M"}}} is a list with one object in it,
    // which is a create call without an id, while {"a"} is a list with one string.
    json args;
    const char* id;
    json answer;
    const char* posted;
  } cases[] = {
      {json::array({"a", {{"title", "T"}, {"message", "M"}}}), kStore, "a", "abcdefghijklmnopabcdefghijklmnop.a | T | Store Helper | M"},
      {{{{"message", "M"}}}, kStore, "MADE-1", "abcdefghijklmnopabcdefghijklmnop.MADE-1 | Store Helper | Store Helper | M"},
      {{"a"}, kStore, "a", "abcdefghijklmnopabcdefghijklmnop.a | Store Helper | Store Helper | "},
      {json::array({"n", {{"title", 5}, {"message", 7}, {"iconUrl", "x.png"}, {"buttons", {{{"title", "B"}}}}}}), kStore, "n",
       "abcdefghijklmnopabcdefghijklmnop.n | Store Helper | Store Helper | "},
      {json::array({"a", "not options"}), kLocal, "a", "local-0000000c.a | Local Helper | Local Helper | "},
      {json::array(), kLocal, "MADE-2", "local-0000000c.MADE-2 | Local Helper | Local Helper | "},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so the size check below proves that one call posts exactly one notice.
    notices.posted.clear();
    EXPECT_EQ(call("notifications.create", c.args, c.id), value(c.answer)) << c.args.dump();
    ASSERT_EQ(notices.posted.size(), 1u) << c.args.dump();
    EXPECT_EQ(shown(notices.posted[0]), c.posted) << c.args.dump();
  }

  // Clearing answers true whatever it finds; only a string id takes anything away.
  for (const json& id : {json("a"), json("never made"), json(7), json()})
    EXPECT_EQ(call("notifications.clear", id.is_null() ? json::array() : json::array({id})), value(true)) << id;
  // The list was not cleared after the create calls, so this also shows that creating withdraws
  // nothing, not even when "a" is posted again. The number 7 and the missing id add no entry.
  EXPECT_EQ(notices.withdrawn, (std::vector<std::string>{std::string(kStore) + ".a", std::string(kStore) + ".never made"}));

  // Emptied so that the check at the end can show that update, getAll and getPermissionLevel post
  // nothing.
  notices.posted.clear();
  EXPECT_EQ(call("notifications.update", json::array({"a", {{"title", "changed"}}})), value(false));
  // Empty although "a" was posted above and never cleared by name since its last use here would
  // matter: the answer does not reflect what was posted.
  EXPECT_EQ(call("notifications.getAll"), value(json::object()));
  EXPECT_EQ(call("notifications.getPermissionLevel"), value("granted"));
  EXPECT_TRUE(notices.posted.empty());
  EXPECT_EQ(notices.withdrawn.size(), 2u);
}

// Checks the shape alone: 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12, with four hyphens
// between them, make 36 characters.
TEST_F(ServiceCalls, MadeNotificationIdsAreUpperCaseUuids) {
  const std::string id = NotificationCalls::randomId();
  ASSERT_EQ(id.size(), 36u) << id;
  for (size_t i = 0; i < id.size(); ++i) {
    // The hyphens follow the groups: 8 digits put the first at index 8, and each group of 4 puts
    // the next one 5 further on, at 13, 18 and 23.
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(id[i], '-') << id;
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F')) << id;
  }
  // A generator that returned one well-formed constant would pass the checks above, but not this
  // one.
  EXPECT_NE(NotificationCalls::randomId(), id);
}

// The rows share one synthesizer and run in order. The first tts.isSpeaking is true because of the
// speak rows before it, and the second is false because tts.stop comes between them.
TEST_F(ServiceCalls, SpeechSharesOneSynthesizerThatStopsUnlessAskedToQueue) {
  struct Case {
    const char* api;
    json args;
    json answer;
    // The order matters: stop comes first, then voice or rate, and the text last. Only the boolean
    // true queues, so "yes" and 1 still stop the speech. A voice must match an installed name
    // exactly, so "milena" and "Nobody" are dropped and the text is spoken without a voice being
    // set.
    std::vector<std::string> asked;  // of the synthesizer, in order
  } cases[] = {
      {"tts.speak", json::array({"hello"}), nullptr, {"stop", "say hello"}},
      {"tts.speak", json::array({"world", {{"enqueue", true}}}), nullptr, {"say world"}},
      {"tts.speak", json::array({"x", {{"enqueue", "yes"}}}), nullptr, {"stop", "say x"}},
      {"tts.speak", json::array({"x", {{"enqueue", 1}}}), nullptr, {"stop", "say x"}},
      {"tts.speak", json::array({"x", {{"rate", 1.5}}}), nullptr, {"stop", "rate 1.5", "say x"}},
      {"tts.speak", json::array({"x", {{"rate", "fast"}}}), nullptr, {"stop", "say x"}},
      {"tts.speak", json::array({"x", {{"voiceName", "Milena"}}}), nullptr, {"stop", "voice Milena", "say x"}},
      {"tts.speak", json::array({"x", {{"voiceName", "milena"}}}), nullptr, {"stop", "say x"}},
      {"tts.speak", json::array({"x", {{"voiceName", "Nobody"}, {"enqueue", true}}}), nullptr, {"say x"}},
      {"tts.speak", json::array({42}), nullptr, {"stop", "say "}},
      {"tts.speak", json::array({42, {{"enqueue", true}}}), nullptr, {"say "}},
      {"tts.speak", json::array({"x", {{"pitch", 2}, {"volume", 0.1}, {"lang", "ru"}}}), nullptr, {"stop", "say x"}},
      {"tts.speak", json::array(), nullptr, {"stop", "say "}},
      {"tts.pause", json::array(), nullptr, {"pause"}},
      {"tts.resume", json::array(), nullptr, {"resume"}},
      {"tts.isSpeaking", json::array(), true, {}},
      {"tts.stop", json::array(), nullptr, {"stop"}},
      {"tts.isSpeaking", json::array(), false, {}},
      {"tts.getVoices", json::array(),
       json::array({{{"voiceName", "Alex"}, {"lang", "en-US"}, {"remote", false}, {"eventTypes", {"start", "end"}}},
                    {{"voiceName", "Milena"}, {"lang", "ru-RU"}, {"remote", false}, {"eventTypes", {"start", "end"}}},
                    {{"voiceName", "Plain"}, {"lang", ""}, {"remote", false}, {"eventTypes", {"start", "end"}}}}),
       {}},
  };
  for (const auto& c : cases) {
    spoken.clear();
    // The calls come from the local extension, whose manifest asks for no permission, so this also
    // shows that speech is answered without "tts".
    EXPECT_EQ(call(c.api, c.args, kLocal), value(c.answer)) << c.api << " " << c.args.dump();
    EXPECT_EQ(spoken, c.asked) << c.api << " " << c.args.dump();
  }
  // Made on first use, then shared by every extension.
  EXPECT_EQ(call("tts.stop", json::array(), kStore), value(nullptr));
  // By now both extensions have used speech. A synthesizer for each of them would make this 2.
  EXPECT_EQ(speakersMade, 1);
}

// The setters answer null and change nothing. The rows are ordered to show it: the default size
// still reads 16 after a request for 20, and the minimum still reads 0 after a request for 9.
// Names that begin with set or clear are accepted even when made up.
TEST_F(ServiceCalls, FontSettingsListTheFamiliesAndControlNothing) {
  const json notControllable = "not_controllable";
  struct Case {
    const char* api;
    json args;
    json answer;
  } cases[] = {
      {"fontSettings.getFontList", json::array(),
       json::array({{{"fontId", "DejaVu Sans"}, {"displayName", "DejaVu Sans"}},
                    {{"fontId", "Monospace"}, {"displayName", "Monospace"}},
                    {{"fontId", "Noto Serif"}, {"displayName", "Noto Serif"}}})},
      {"fontSettings.getFont", {{{"genericFamily", "serif"}, {"script", "Cyrl"}}},
       {{"fontId", ""}, {"levelOfControl", notControllable}}},
      {"fontSettings.getFont", json::array(), {{"fontId", ""}, {"levelOfControl", notControllable}}},
      {"fontSettings.setDefaultFontSize", {{{"pixelSize", 20}}}, nullptr},
      {"fontSettings.getDefaultFontSize", json::array(), {{"pixelSize", 16}, {"levelOfControl", notControllable}}},
      {"fontSettings.setFont", {{{"genericFamily", "serif"}, {"fontId", "Noto Serif"}}}, nullptr},
      {"fontSettings.getDefaultFixedFontSize", json::array(), {{"pixelSize", 13}, {"levelOfControl", notControllable}}},
      {"fontSettings.setMinimumFontSize", {{{"pixelSize", 9}}}, nullptr},
      {"fontSettings.getMinimumFontSize", json::array(), {{"pixelSize", 0}, {"levelOfControl", notControllable}}},
      {"fontSettings.clearFont", json::array(), nullptr},
      {"fontSettings.setMadeUpThing", json::array(), nullptr},
      {"fontSettings.clearMadeUpThing", json::array(), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.api, c.args, kLocal), value(c.answer)) << c.api;
  // An unknown getter is refused, unlike an unknown setter, because there is no value to answer
  // with.
  EXPECT_EQ(call("fontSettings.getFontSize"), refusal("fontSettings.getFontSize isn't available in Tolva"));
}

TEST_F(ServiceCalls, ManagementShowsOtherExtensionsOnlyToOneThatAskedAndNeverSwitchesAnyOff) {
  // The full record, compared field by field. Both permission lists are expected empty even though
  // this extension's manifest asks for three permissions.
  const json store = {{"id", kStore},
                      {"name", "Store Helper"},
                      {"shortName", "Helper"},
                      {"version", "2.1.0"},
                      {"description", "Helps from the store"},
                      {"enabled", true},
                      {"type", "extension"},
                      {"installType", "normal"},
                      {"mayDisable", true},
                      {"offlineEnabled", true},
                      {"isApp", false},
                      {"hostPermissions", json::array()},
                      {"permissions", json::array()}};
  // Starts as a copy, so every field not replaced below is expected to be the same for both
  // extensions.
  json local = store;
  local["id"] = kLocal;
  local["name"] = "Local Helper";
  local["shortName"] = "";  // none in the manifest: the name does not stand in
  local["version"] = "0.3";
  local["description"] = "";
  local["installType"] = "development";
  struct Case {
    const char* api;
    json args;
    const char* id;
    // The complete reply, so that a row can expect an answer or a refusal. The two management.get
    // rows expect the caller's own record whichever id they name: the local extension asks for the
    // store one and gets itself.
    json reply;
  } cases[] = {
      {"management.getSelf", json::array(), kStore, value(store)},
      {"management.getSelf", json::array(), kLocal, value(local)},
      {"management.get", {kStore}, kLocal, value(local)},
      {"management.get", {"someone-else"}, kStore, value(store)},
      // Every installed extension for one with the "management" permission; its own record for another.
      {"management.getAll", json::array(), kStore, value(json::array({local, store}))},
      {"management.getAll", json::array(), kLocal, value(json::array({local}))},
      {"management.setEnabled", json::array({kStore, false}), kStore, refusal(ManagementCalls::inSettings)},
      {"management.uninstallSelf", json::array(), kLocal, refusal(ManagementCalls::inSettings)},
      {"management.uninstall", {kLocal}, kLocal, refusal("management.uninstall isn't available in Tolva")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.api, c.args, c.id), c.reply) << c.api << " from " << c.id;
  // The rows above compare with the constant itself and would follow any change to it. This line
  // fixes the words a person reads.
  EXPECT_EQ(std::string(ManagementCalls::inSettings), "Extensions are turned on and off in Settings \u203a Extensions");
  // Nothing was switched off.
  EXPECT_EQ(call("management.getSelf", json::array(), kStore)["value"]["enabled"], true);
}

TEST_F(ServiceCalls, DetectLanguageReadsItsTextOrNothing) {
  for (const json& args : {json::array({"Bonjour"}), json::array({5}), json::array()})
    EXPECT_EQ(call("i18n.detectLanguage", args),
              value({{"isReliable", true}, {"languages", {{{"language", "xx"}, {"percentage", 99}}}}}))
        << args;
  // The number 5 and the missing argument both reach the detector as an empty text. The call is
  // still made, hence three entries.
  EXPECT_EQ(detected, (std::vector<std::string>{"Bonjour", "", ""}));
}

}  // namespace tolva
