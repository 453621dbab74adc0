/*
 * Checks how messages from the page's forms script become signals of FormRelay. The fixture writes
 * each signal it receives into a list of short texts, so one comparison covers which signals
 * fired, with what values and in what order. One table feeds bare message bodies to receive(); the
 * other feeds whole page reports, where the handler, world and frame must also fit before the body
 * counts. The last test covers the origin comparison that receivers use to match a report to an
 * address.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/PageView.h"
#include "passwords/FormRelay.h"

namespace tolva {
namespace {

using nlohmann::json;

class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    relay.signedIn.connect([this] { events.push_back("form"); });
    relay.submitted.connect([this](const std::string& u, const std::string& p, const std::string& o) {
      events.push_back("submit " + u + "/" + p + "/" + o);
    });
    relay.settled.connect([this] { events.push_back("settled"); });
    // The text carries only x and h of the rect, cut to whole numbers, which is enough to tell a
    // complete rect from none.
    relay.focused.connect([this](bool typing, std::optional<FormRelay::Rect> r, const std::string&) {
      events.push_back(std::string("focus ") + (typing ? "typing " : "idle ") +
                       (r ? std::to_string(int(r->x)) + "," + std::to_string(int(r->h)) : "none"));
    });
    relay.fullscreen.connect([this](bool on) { events.push_back(on ? "full" : "window"); });
  }
  FormRelay relay;
  std::vector<std::string> events;
};

struct MessageCase {
  const char* name;
  json body;
  bool understood;
  std::vector<std::string> events;
};

// Relay is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class RelayMessages : public Relay, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(RelayMessages, Become) {
  EXPECT_EQ(relay.receive(GetParam().body), GetParam().understood);
  EXPECT_EQ(events, GetParam().events);
}

// A known kind is understood even when its fields are missing or of the wrong type: a number for
// the user reads as empty text, "yes" for typing reads as false, and a rect without its height
// counts as no rect. A missing or unknown kind, or a body that is no object, returns false and
// fires nothing.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RelayMessages,
    ::testing::Values(
        MessageCase{"form", {{"kind", "form"}}, true, {"form"}},
        MessageCase{"submit", {{"kind", "submit"}, {"user", "ann"}, {"password", "pw"}, {"origin", "https://a.b"}},
                    true, {"submit ann/pw/https://a.b"}},
        MessageCase{"submitWithoutUser", {{"kind", "submit"}, {"password", "pw"}}, true, {"submit /pw/"}},
        MessageCase{"submitWithANumberForUser", {{"kind", "submit"}, {"user", 5}, {"password", "pw"}}, true,
                    {"submit /pw/"}},
        MessageCase{"settled", {{"kind", "settled"}}, true, {"settled"}},
        MessageCase{"focusWithRect",
                    {{"kind", "focus"}, {"typing", true}, {"rect", {{"x", 10}, {"y", 2}, {"w", 3}, {"h", 40}}}}, true,
                    {"focus typing 10,40"}},
        MessageCase{"focusRectNull", {{"kind", "focus"}, {"typing", true}, {"rect", nullptr}}, true,
                    {"focus typing none"}},
        MessageCase{"focusRectWithoutHeight",
                    {{"kind", "focus"}, {"typing", "yes"}, {"rect", {{"x", 1}, {"y", 2}, {"w", 3}}}}, true,
                    {"focus idle none"}},
        MessageCase{"fullscreen", {{"kind", "fullscreen"}, {"on", true}}, true, {"full"}},
        MessageCase{"fullscreenMissingOn", {{"kind", "fullscreen"}}, true, {"window"}},
        MessageCase{"noKind", {{"user", "ann"}}, false, {}},
        MessageCase{"otherKind", {{"kind", "steal"}}, false, {}},
        MessageCase{"kindNotText", {{"kind", 3}}, false, {}},
        MessageCase{"notAnObject", json::array({"form"}), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reports through the page's own channel: only the main frame's "Tolva" world speaks for the page, and the
// origin is the frame's address, not what the body says.
struct ReportCase {
  const char* name;
  PageReport report;
  bool understood;
  std::vector<std::string> events;
};

class RelayReports : public Relay, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(RelayReports, Become) {
  EXPECT_EQ(relay.receive(GetParam().report), GetParam().understood);
  EXPECT_EQ(events, GetParam().events);
}

// The body claims another origin than the frames below, so a relay that believed the body would
// show up in the first case.
const json sent = {{"kind", "submit"}, {"user", "ann"}, {"password", "pw"}, {"origin", "https://bank.example"}};

// The origin passed on is the frame's whole address, path included; sameOrigin() takes it apart
// later. Each refused report must return false and leave the list of events empty.
INSTANTIATE_TEST_SUITE_P(
    Reports, RelayReports,
    ::testing::Values(
        ReportCase{"mainFrameOfOurWorld", {"brennoForms", sent, "Tolva", "http://127.0.0.1:9/login", true}, true,
                   {"submit ann/pw/http://127.0.0.1:9/login"}},
        ReportCase{"subframe", {"brennoForms", sent, "Tolva", "http://127.0.0.1:9/frame", false}, false, {}},
        ReportCase{"anotherWorld", {"brennoForms", sent, "", "http://127.0.0.1:9/login", true}, false, {}},
        ReportCase{"anotherHandler", {"brennoScroll", sent, "Tolva", "http://127.0.0.1:9/login", true}, false, {}},
        ReportCase{"unknownKind", {"brennoForms", {{"kind", "steal"}}, "Tolva", "http://127.0.0.1:9/", true}, false,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelayOrigins, MatchSchemeHostAndPort) {
  EXPECT_TRUE(FormRelay::sameOrigin("http://127.0.0.1:8080", "http://127.0.0.1:8080/login?x=1"));
  EXPECT_TRUE(FormRelay::sameOrigin("https://Example.com", "https://example.com:443/"));
  EXPECT_FALSE(FormRelay::sameOrigin("http://example.com", "https://example.com/"));
  EXPECT_FALSE(FormRelay::sameOrigin("http://localhost:8080", "http://127.0.0.1:8080/"));
  EXPECT_FALSE(FormRelay::sameOrigin("", "http://127.0.0.1/"));
  EXPECT_FALSE(FormRelay::sameOrigin("null", "about:blank"));
}

}  // namespace
}  // namespace tolva
