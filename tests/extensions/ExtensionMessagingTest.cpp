// Messaging's bookkeeping without web views: a made-up delivery records what would reach each page and
// answers for the pages as the API script would.
#include <gtest/gtest.h>

#include "extensions/engine/ExtensionDelivery.h"
#include "extensions/engine/ExtensionMessaging.h"

namespace tolva {
namespace extension_messaging_test {

using json = nlohmann::json;

const void* const viewA = reinterpret_cast<const void*>(0x1);
const void* const viewB = reinterpret_cast<const void*>(0x2);
const std::string kId = "local-00bdd9e0";
const std::string kPort = "00112233445566778899aabbccddeeff";

struct Sent {
  const void* view;
  std::string extensionId;
  json target;
  json payload;
};

// Each view answers with the summaries the test set for it; deliveries are recorded.
struct FakeDelivery : ExtensionDelivery {
  std::map<const void*, json> answers;
  std::vector<Sent> sent;
  std::vector<const void*> views() const override { return {viewA, viewB}; }
  std::map<std::string, std::vector<const void*>> pages;  // extension -> views holding its pages
  std::vector<const void*> pageViews(const std::string& extensionId) const override {
    return pages.count(extensionId) ? pages.at(extensionId) : views();
  }
  // While set, the views say nothing back until `release` (a page far behind).
  bool holding = false;
  std::vector<std::function<void()>> held;
  void deliver(const void* view, const std::string& extensionId, const json& target, const json& payload,
               std::function<void(const json&)> done) override {
    sent.push_back({view, extensionId, target, payload});
    json summaries = answers.count(view) && payload.value("kind", "") != "portMessage" ? answers[view] : json::array();
    if (holding) held.push_back([done, summaries] { done(summaries); });
    else done(summaries);
  }
  void release(size_t count) {
    for (size_t i = 0; i < count && !held.empty(); ++i) {
      auto answer = std::move(held.front());
      held.erase(held.begin());
      answer();
    }
  }
  std::vector<Sent> to(const void* view, const std::string& frame, const char* kind) const {
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.view == view && s.target.value("frame", "") == frame && s.payload.value("kind", "") == kind) out.push_back(s);
    return out;
  }
};

struct Answer {
  bool called = false;
  json result;
  std::optional<std::string> error;
  ExtensionReply reply() {
    return [this](json r, std::optional<std::string> e) {
      EXPECT_FALSE(called) << "answered twice";
      called = true;
      result = std::move(r);
      error = std::move(e);
    };
  }
};

json listening(const std::string& frame, bool waiting = false) {
  return {{"frame", frame}, {"world", ""}, {"summary", {{"listeners", 1}, {"waiting", waiting}}}};
}

// A listener that called sendResponse while it ran: the value as JSON text, or an error.
json answering(const std::string& frame, const std::string& value, std::optional<std::string> error = std::nullopt) {
  json summary = {{"listeners", 1}, {"waiting", false}, {"answer", {{"value", value}, {"error", nullptr}}}};
  if (error) summary["answer"]["error"] = *error;
  return {{"frame", frame}, {"world", ""}, {"summary", summary}};
}

class Messaging : public ::testing::Test {
 protected:
  FakeDelivery delivery;
  ExtensionMessaging messaging{delivery};
  const ExtensionEndpoint content{viewB, "9", "ext-" + kId};
};

TEST_F(Messaging, OneShotMessagesSettleByTheFirstAnswerOrSayWhyNot) {
  struct Case {
    const char* name;
    json answersA;
    bool respond;       // a listener answers
    bool waiterLeaves;  // the listener that promised an answer goes away
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"nobody listens", json::array(), false, false, ExtensionMessaging::noReceiver},
      {"listeners that do not answer", json::array({listening("3")}), false, false, ExtensionMessaging::noResponse},
      {"an answer promised and given", json::array({listening("3", true)}), true, false, std::nullopt},
      {"an answer promised, the page gone", json::array({listening("3", true)}), false, true, ExtensionMessaging::noResponse},
      // Given while the listener ran, the answer comes back with the delivery; a later one is too late.
      {"an answer given at once", json::array({listening("3"), answering("4", R"("yes")")}), false, false, std::nullopt},
      {"an error given at once", json::array({answering("4", "null", "broken")}), false, false, "broken"},
  };
  for (const auto& c : cases) {
    FakeDelivery delivery;
    ExtensionMessaging messaging{delivery};
    delivery.answers[viewA] = c.answersA;
    Answer answer;
    messaging.sendMessage(content, kId, "hi", {{"id", kId}}, answer.reply());
    // Content scripts never hear runtime messages; the sender's own frame is left out.
    for (const auto& sent : delivery.sent) EXPECT_EQ(sent.target["contentScripts"], false) << c.name;
    EXPECT_EQ(delivery.sent.back().target["exceptFrame"], "9") << c.name;
    if (c.respond) {
      messaging.respond("local-ffffffff", delivery.sent[0].payload["messageId"], "forged", std::nullopt);
      EXPECT_FALSE(answer.called) << c.name << ": another extension answered";
      messaging.respond(kId, delivery.sent[0].payload["messageId"], "yes", std::nullopt);
      messaging.respond(kId, delivery.sent[0].payload["messageId"], "again", std::nullopt);
    }
    if (c.waiterLeaves) messaging.gone({viewA, "3", ""});
    ASSERT_TRUE(answer.called) << c.name;
    EXPECT_EQ(answer.error, c.error) << c.name;
    if (!c.error) {
      EXPECT_EQ(answer.result, "yes") << c.name;
    }
    messaging.respond(kId, delivery.sent[0].payload["messageId"], "late", std::nullopt);
    EXPECT_EQ(messaging.pendingMessages(), 0u) << c.name;
  }
}

TEST_F(Messaging, PortsJoinTheOpenerToEveryListenerAndCloseWithEitherSide) {
  delivery.answers[viewA] = json::array({listening("3"), listening("4")});
  Answer connected;
  messaging.connect(content, kId, kPort, "talk", {{"id", kId}}, connected.reply());
  ASSERT_TRUE(connected.called);
  EXPECT_FALSE(connected.error);
  EXPECT_EQ(messaging.openPorts(), 1u);

  // The opener reaches both receivers; a receiver reaches the opener only.
  messaging.post(content, kId, kPort, "ping");
  EXPECT_EQ(delivery.to(viewA, "3", "portMessage").size(), 1u);
  EXPECT_EQ(delivery.to(viewA, "4", "portMessage").size(), 1u);
  messaging.post({viewA, "3", ""}, kId, kPort, "pong");
  EXPECT_EQ(delivery.to(viewB, "9", "portMessage").size(), 1u);
  EXPECT_EQ(delivery.to(viewA, "4", "portMessage").size(), 1u);

  // Strangers speak into nobody's port: another frame, another extension.
  messaging.post({viewA, "5", ""}, kId, kPort, "intruder");
  messaging.post({viewA, "3", ""}, "local-ffffffff", kPort, "intruder");
  EXPECT_EQ(delivery.to(viewB, "9", "portMessage").size(), 1u);
  messaging.disconnect({viewA, "5", ""}, kId, kPort);
  EXPECT_EQ(messaging.openPorts(), 1u);

  // One receiver leaving keeps the port; the last one closes it for the opener.
  messaging.gone({viewA, "3", ""});
  EXPECT_TRUE(delivery.to(viewB, "9", "portDisconnect").empty());
  messaging.viewGone(viewA);
  EXPECT_EQ(delivery.to(viewB, "9", "portDisconnect").size(), 1u);
  EXPECT_EQ(messaging.openPorts(), 0u);
}

TEST_F(Messaging, APortThatNobodyAnswersFailsAndAnOpenerLeavingClosesItForAll) {
  Answer lonely;
  messaging.connect(content, kId, kPort, "", {}, lonely.reply());
  EXPECT_EQ(lonely.error, ExtensionMessaging::noReceiver);
  EXPECT_EQ(messaging.openPorts(), 0u);

  // Port names are the page's: bounded hexadecimal, never reused while open.
  delivery.answers[viewA] = json::array({listening("3")});
  for (const char* bad : {"", "short", "zz112233445566778899aabbccddeeff"}) {
    Answer refused;
    messaging.connect(content, kId, bad, "", {}, refused.reply());
    EXPECT_EQ(refused.error, "Invalid port.") << bad;
  }
  Answer first, second;
  messaging.connect(content, kId, kPort, "", {}, first.reply());
  messaging.connect({viewA, "3", ""}, kId, kPort, "", {}, second.reply());
  EXPECT_FALSE(first.error);
  EXPECT_EQ(second.error, "Invalid port.");

  messaging.gone(content);  // the page with the content script navigated
  EXPECT_EQ(delivery.to(viewA, "3", "portDisconnect").size(), 1u);
  EXPECT_EQ(messaging.openPorts(), 0u);
}

TEST_F(Messaging, MessagesAndPortsGoOnlyToViewsHoldingTheExtensionsPages) {
  delivery.answers[viewA] = json::array({listening("3")});
  delivery.pages[kId] = {viewA};
  Answer message, port;
  messaging.sendMessage(content, kId, "hi", {}, message.reply());
  messaging.connect(content, kId, kPort, "", {}, port.reply());
  ASSERT_EQ(delivery.sent.size(), 2u);
  for (const auto& sent : delivery.sent) EXPECT_EQ(sent.view, viewA);
  EXPECT_EQ(message.error, ExtensionMessaging::noResponse);
  EXPECT_FALSE(port.error);

  delivery.pages[kId] = {};  // no page of it anywhere: nobody is asked, and the sender hears so at once
  Answer alone;
  messaging.sendMessage(content, kId, "hi", {}, alone.reply());
  EXPECT_EQ(delivery.sent.size(), 2u);
  EXPECT_EQ(alone.error, ExtensionMessaging::noReceiver);
}

// Every page hears a message and a port with when its sender sent it, so that a listener added after that
// does not hear it however late it arrives.
TEST_F(Messaging, MessagesAndPortsCarryWhenTheirSenderSentThem) {
  delivery.answers[viewA] = json::array({listening("3")});
  delivery.pages[kId] = {viewA};
  Answer message, port, toTab, unstamped;
  messaging.sendMessage(content, kId, "hi", {}, message.reply(), 123456789);
  messaging.connect(content, kId, kPort, "", {}, port.reply(), 123456790);
  messaging.sendMessageToView(content, kId, viewA, json::object(), "hi", {}, toTab.reply(), 123456791);
  messaging.sendMessage(content, kId, "hi", {}, unstamped.reply());
  ASSERT_EQ(delivery.sent.size(), 4u);
  EXPECT_EQ(delivery.sent[0].target["sentAt"], 123456789);
  EXPECT_EQ(delivery.sent[1].target["sentAt"], 123456790);
  EXPECT_EQ(delivery.sent[2].target["sentAt"], 123456791);
  EXPECT_FALSE(delivery.sent[3].target.contains("sentAt"));
}

// A page that has not yet heard the most a page may be behind gets nothing more, and its sender hears that
// nobody listened there; the other pages still hear it, and the page gets messages again as it catches up.
TEST_F(Messaging, APageFarBehindIsSentNoMoreUntilItCatchesUp) {
  delivery.answers[viewA] = json::array({listening("3")});
  delivery.answers[viewB] = json::array({listening("5")});
  delivery.pages[kId] = {viewA};
  delivery.holding = true;
  std::vector<Answer> answers(ExtensionMessaging::mostUnheard + 1);
  for (auto& answer : answers) messaging.sendMessage(content, kId, "hi", {}, answer.reply());
  EXPECT_EQ(delivery.sent.size(), ExtensionMessaging::mostUnheard);
  EXPECT_EQ(messaging.unheardBy(viewA), ExtensionMessaging::mostUnheard);
  ASSERT_TRUE(answers.back().called);
  EXPECT_EQ(answers.back().error, ExtensionMessaging::noReceiver);
  // Another page is not held back by this one.
  delivery.pages[kId] = {viewA, viewB};
  Answer both;
  messaging.sendMessage(content, kId, "hi", {}, both.reply());
  ASSERT_EQ(delivery.sent.size(), ExtensionMessaging::mostUnheard + 1);
  EXPECT_EQ(delivery.sent.back().view, viewB);
  delivery.release(delivery.held.size());
  EXPECT_EQ(messaging.unheardBy(viewA), 0u);
  EXPECT_EQ(both.error, ExtensionMessaging::noResponse);
  delivery.holding = false;
  Answer again;
  messaging.sendMessage(content, kId, "hi", {}, again.reply());
  EXPECT_EQ(delivery.sent.size(), ExtensionMessaging::mostUnheard + 3);
  EXPECT_EQ(again.error, ExtensionMessaging::noResponse);
  EXPECT_EQ(messaging.pendingMessages(), 0u);
}

TEST_F(Messaging, AnUnloadedExtensionLeavesNoPortOrMessageBehind) {
  delivery.answers[viewA] = json::array({listening("3", true)});
  Answer message, port;
  messaging.sendMessage(content, kId, "hi", {}, message.reply());
  messaging.connect(content, kId, kPort, "", {}, port.reply());
  EXPECT_EQ(messaging.pendingMessages(), 1u);
  EXPECT_EQ(messaging.openPorts(), 1u);
  messaging.extensionGone(kId);
  EXPECT_EQ(message.error, "Extension context invalidated.");
  EXPECT_EQ(messaging.pendingMessages(), 0u);
  EXPECT_EQ(messaging.openPorts(), 0u);
}

}  // namespace extension_messaging_test
}  // namespace tolva
