#include <gtest/gtest.h>
#include <gio/gio.h>

#include <optional>

#include "TestLoop.h"
#include "platform/OwnerCheck.h"

namespace tolva {
namespace {

using test::TestLoop;

struct ReplyCase {
  const char* name;
  // The D-Bus error name, empty when a reply arrived; the next three fields are the parts of that
  // reply.
  std::string error;
  bool authorized, challenge;
  std::map<std::string, std::string> details;
  bool yes;
  // Whether an explanation must come along; its wording is not compared.
  bool saysWhy;
};

class OwnerReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(OwnerReplies, MeanYesOnlyWhenAuthorized) {
  const auto& c = GetParam();
  auto answer = OwnerCheck::interpret(c.error, c.authorized, c.challenge, c.details);
  EXPECT_EQ(answer.yes, c.yes);
  EXPECT_EQ(!answer.why.empty(), c.saysWhy);
}

// Only authorized gives a yes. A dismissed or failed attempt is a no without a word, because the
// user was there and knows. A challenge left open, or an error on the way, is a no that must say
// why.
INSTANTIATE_TEST_SUITE_P(
    Replies, OwnerReplies,
    ::testing::Values(ReplyCase{"authorized", "", true, false, {}, true, false},
                      ReplyCase{"noAgent", "", false, true, {}, false, true},
                      ReplyCase{"dismissed", "", false, false, {{"polkit.dismissed", "true"}}, false, false},
                      ReplyCase{"failed", "", false, false, {}, false, false},
                      ReplyCase{"noPolkit", "org.freedesktop.DBus.Error.ServiceUnknown", false, false, {}, false, true},
                      ReplyCase{"noBus", "org.freedesktop.DBus.Error.NoServer", false, false, {}, false, true},
                      ReplyCase{"actionNotInstalled", "org.freedesktop.PolicyKit1.Error.Failed", false, false, {}, false,
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

// A stand-in authority on the session bus that answers as told and records what it was asked.
class FakeAuthority {
 public:
  // The GVariant arrives floating. Sinking it makes this object its owner, so it can go into any
  // number of replies and is released in the destructor.
  explicit FakeAuthority(GVariant* answer) : answer_(g_variant_ref_sink(answer)) {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
      g_clear_error(&error);
      // Without a bus the name is never owned, so a test waiting for owned fails there instead of
      // asking nobody.
      return;
    }
    // These types must match both the call and the reply, since GDBus checks messages against
    // them.
    static const char xml[] =
        "<node><interface name='org.freedesktop.PolicyKit1.Authority'><method name='CheckAuthorization'>"
        "<arg type='(sa{sv})' direction='in'/><arg type='s' direction='in'/><arg type='a{ss}' direction='in'/>"
        "<arg type='u' direction='in'/><arg type='s' direction='in'/><arg type='(bba{ss})' direction='out'/>"
        "</method></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeAuthority*>(data);
          const gchar* kind = nullptr;
          const gchar* action = nullptr;
          GVariant* subject = nullptr;
          GVariantIter* details = nullptr;
          guint32 flags = 0;
          // Strings read with & still belong to params and are copied into the members below. The
          // subject and the iterator are new and have to be released. The null skips the last
          // argument.
          g_variant_get(params, "((&s@a{sv})&sa{ss}u&s)", &kind, &subject, &action, &details, &flags, nullptr);
          self->kind = kind;
          self->action = action;
          self->flags = flags;
          const gchar *k, *v;
          while (g_variant_iter_next(details, "{&s&s}", &k, &v)) self->details[k] = v;
          g_variant_iter_free(details);
          g_variant_unref(subject);
          // A method's return value is a tuple of its out arguments. The one argument here is
          // itself a structure, so it is wrapped once more. The tuple takes its own reference and
          // leaves answer_ with this object.
          g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&self->answer_, 1));
        },
        nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name finds the
    // object ready.
    object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/PolicyKit1/Authority", info_->interfaces[0],
                                                &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.PolicyKit1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          [](GDBusConnection*, const gchar*, gpointer d) {
                                            static_cast<FakeAuthority*>(d)->owned = true;
                                          },
                                          nullptr, this, nullptr);
  }
  ~FakeAuthority() {
    // The name goes first, then the object, then the connection they both need. The checks cover a
    // constructor that ended early without a bus.
    if (owner_) g_bus_unown_name(owner_);
    if (object_) g_dbus_connection_unregister_object(bus_, object_);
    if (info_) g_dbus_node_info_unref(info_);
    if (bus_) g_object_unref(bus_);
    g_variant_unref(answer_);
  }
  bool owned = false;
  std::string kind, action;
  guint32 flags = 0;
  std::map<std::string, std::string> details;

 private:
  GVariant* answer_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
};

GVariant* reply(bool authorized, bool challenge) {
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
  // This also uses up the builder, which stays empty and gives an empty a{ss}. The result is
  // floating, for FakeAuthority to take over.
  return g_variant_new("(bba{ss})", authorized, challenge, &details);
}

// A session bus of the case's own: the run's shared bus is used by cases side by side, and a stand-in
// authority there answered another case's question (and that case heard a yes meant for this one).
class OwnerCheckBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    // This waits for the shared session connection to be released, so a FakeAuthority must be gone
    // by now; in the test below it ends with each round of the loop.
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};

TEST_F(OwnerCheckBus, AsksPolkitForThisProcessWithTheReasonAndFollowsItsAnswer) {
  for (bool authorized : {true, false}) {
    // The second value is the challenge: the refusing round is one that polkit could not put to
    // the user, hence the explanation expected at the end.
    FakeAuthority authority(reply(authorized, !authorized));
    ASSERT_TRUE(TestLoop::runUntil([&] { return authority.owned; }));
    std::optional<std::pair<bool, std::string>> answer;
    OwnerCheck::ask("copy the password for example.com",
                    [&](bool yes, const std::string& why) { answer = std::make_pair(yes, why); }, true);
    ASSERT_TRUE(TestLoop::runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(authority.kind, "system-bus-name");
    EXPECT_EQ(authority.action, OwnerCheck::action);
    EXPECT_EQ(authority.flags, 1u);
    EXPECT_EQ(authority.details["reason"], "copy the password for example.com");
    EXPECT_EQ(answer->first, authorized);
    EXPECT_EQ(answer->second.empty(), authorized);  // without an agent: a no that says why
  }
}

// Nobody owns the polkit name on this fresh bus. The callback must still come, with a no and a
// reason, and not leave the caller waiting.
TEST_F(OwnerCheckBus, NoAuthorityIsAnHonestNo) {
  std::optional<std::pair<bool, std::string>> answer;
  OwnerCheck::ask("show the password for example.com",
                  [&](bool yes, const std::string& why) { answer = std::make_pair(yes, why); }, true);
  ASSERT_TRUE(TestLoop::runUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->first);
  EXPECT_FALSE(answer->second.empty());
}

}  // namespace
}  // namespace tolva
