/*
 * Asks polkit over D-Bus whether the person may go on, as a chain of asynchronous steps: ask
 * requests the bus, gotBus sends the question, replied unpacks the answer and finish hands it to
 * the caller. One heap object travels through the chain as the callbacks' data. Every outcome, a
 * failed connection included, goes through interpret, so the meaning of a reply is decided in one
 * place and without D-Bus.
 */
#include "platform/OwnerCheck.h"

#include <gio/gio.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

namespace {

// Owned by the chain of callbacks, not by the caller: each path must end in finish exactly once,
// since that deletes it.
struct Pending {
  OwnerCheck::Done done;
  std::string reason;
  GDBusConnection* bus = nullptr;
};

// Answers first and cleans up after, so `p` must not be used once this returns.
void finish(Pending* p, const OwnerCheck::Answer& answer) {
  if (p->done) p->done(answer.yes, answer.why);
  if (p->bus) g_object_unref(p->bus);
  delete p;
}

// Turns a failed call into a name that interpret understands. An error sent by the other side
// keeps its own D-Bus name; one raised locally by GIO, such as a lost connection, counts as no
// server.
std::string errorName(GError* error) {
  if (!error) return "";
  gchar* remote = g_dbus_error_get_remote_error(error);
  std::string name = remote ? remote : "org.freedesktop.DBus.Error.Failed";
  g_free(remote);
  if (!remote && error->domain == G_IO_ERROR) name = "org.freedesktop.DBus.Error.NoServer";
  return name;
}

void replied(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    std::string name = errorName(error);
    g_error_free(error);
    finish(p, OwnerCheck::interpret(name, false, false, {}));
    return;
  }
  // The reply is a single structure inside a tuple, hence the double brackets. Its type was given
  // with the call, so a reply of another shape arrives as an error and never gets here.
  gboolean authorized = FALSE, challenge = FALSE;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "((bba{ss}))", &authorized, &challenge, &iter);
  std::map<std::string, std::string> details;
  // These point into the reply, so they are copied into the map before the reply is released.
  const gchar *key, *value;
  while (g_variant_iter_next(iter, "{&s&s}", &key, &value)) details[key] = value;
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  finish(p, OwnerCheck::interpret("", authorized, challenge, details));
}

void gotBus(GObject*, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  p->bus = g_bus_get_finish(result, &error);
  if (!p->bus) {
    g_error_free(error);
    finish(p, OwnerCheck::interpret("org.freedesktop.DBus.Error.NoServer", false, false, {}));
    return;
  }
  // The subject polkit judges is this connection, named by its unique bus name.
  const gchar* me = g_dbus_connection_get_unique_name(p->bus);
  GVariantBuilder subject;
  g_variant_builder_init(&subject, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&subject, "{sv}", "name", g_variant_new_string(me ? me : ""));
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&details, "{ss}", "reason", p->reason.c_str());
  // The new variant uses up both builders and is itself taken over by the call, so none of them is
  // freed here.
  GVariant* args = g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subject, OwnerCheck::action, &details,
                                 1u /* allow user interaction */, "");
  // The person may take their time at the agent's prompt.
  g_dbus_connection_call(p->bus, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                         "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization", args,
                         G_VARIANT_TYPE("((bba{ss}))"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, replied, p);
}

}  // namespace

void OwnerCheck::ask(const std::string& reason, Done done) { ask(reason, std::move(done), false); }

// The reason is copied and `done` moved into the heap object, because the caller's own may be gone
// when the bus answers.
void OwnerCheck::ask(const std::string& reason, Done done, bool sessionBus) {
  auto* p = new Pending{std::move(done), reason, nullptr};
  g_bus_get(sessionBus ? G_BUS_TYPE_SESSION : G_BUS_TYPE_SYSTEM, nullptr, gotBus, p);
}

// The order of the tests matters: an error leaves the flags meaningless, and a dismissed prompt is
// checked before the challenge. With challenge true and "polkit.dismissed" set to "true", the
// answer is a no without a reason, not the message about a missing agent.
OwnerCheck::Answer OwnerCheck::interpret(const std::string& error, bool authorized, bool challenge,
                                         const std::map<std::string, std::string>& details) {
  if (!error.empty()) {
    if (error == "org.freedesktop.PolicyKit1.Error.Failed")
      return {false, tr("Tolva's authentication rule isn't installed here, so the password stays hidden")};
    if (error == "org.freedesktop.PolicyKit1.Error.Cancelled") return {false, ""};
    return {false, tr("The system's authentication service isn't reachable, so the password stays hidden")};
  }
  if (authorized) return {true, ""};
  auto dismissed = details.find("polkit.dismissed");
  if (dismissed != details.end() && dismissed->second == "true") return {false, ""};
  // polkit answers "challenge" when it would ask the person but no agent of theirs is running.
  if (challenge) return {false, tr("No authentication agent is running, so the password stays hidden")};
  return {false, ""};
}

}  // namespace tolva
