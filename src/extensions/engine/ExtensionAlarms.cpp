/*
 * Keeps the alarms of loaded extensions in memory, each with its timer, mirrors them in the
 * extension's database and dispatches alarms.onAlarm when one is due. A request passes the checks
 * in call, then run changes the map, sets the timer and writes the stored copy. When a context
 * loads, restore fills the map from the database. A timer carries only the extension id and alarm
 * name, and fire looks the alarm up again by them.
 */
#include "core/InterfaceLanguage.h"
#include "extensions/engine/ExtensionAlarms.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionDatabase.h"
#include "extensions/engine/ExtensionDatabases.h"

namespace tolva {
namespace {

const char* const badCreate =
    "Error in invocation of alarms.create(optional string name, object alarmInfo, optional function callback): "
    "No matching signature.";

// The contains test must come first, because reading a missing key through a const json object is
// undefined.
bool number(const nlohmann::json& object, const char* key) {
  return object.contains(key) && object[key].is_number() && std::isfinite(object[key].get<double>());
}

}  // namespace

ExtensionAlarms::ExtensionAlarms(ExtensionContexts& contexts, ExtensionDatabases& databases, ExtensionEvents& events,
                                 Clock& clock, bool testRun)
    : contexts_(contexts), databases_(databases), events_(events), clock_(clock), testRun_(testRun) {
  loaded_ = contexts_.loaded().connect([this](ExtensionContext& context) { restore(context); });
  unloaded_ = contexts_.unloaded().connect([this](const std::string& id) {
    alarms_.erase(id);  // their timers go with them; the stored alarms stay for the next load
    reported_.erase(id);
  });
  // Contexts that loaded before the connection above was made send no signal here, so they are
  // restored by hand.
  for (const auto& context : contexts_.contexts()) restore(*context);
}

// The connected lambdas capture this, so they must not outlive the object.
ExtensionAlarms::~ExtensionAlarms() {
  loaded_.disconnect();
  unloaded_.disconnect();
}

double ExtensionAlarms::minimumSeconds(int manifestVersion, bool testRun) {
  if (testRun) return 1;  // what Chrome allows an unpacked extension
  return manifestVersion >= 3 ? 30 : 60;
}

size_t ExtensionAlarms::count(const std::string& id) const {
  const auto it = alarms_.find(id);
  return it == alarms_.end() ? 0 : it->second.size();
}

nlohmann::json ExtensionAlarms::describe(const std::string& name, const Alarm& alarm) {
  nlohmann::json out = {{"name", name}, {"scheduledTime", alarm.scheduledTime}};
  if (alarm.periodInMinutes) out["periodInMinutes"] = *alarm.periodInMinutes;
  return out;
}

void ExtensionAlarms::restore(ExtensionContext& context) {
  const auto id = context.id();
  auto* db = databases_.open(id);
  if (!db) return;
  const auto stored = db->alarms();
  if (!stored) {
    context.reportError(tr("The extension's alarms cannot be kept: %@", {db->error()}));
    // Marks the failure as told, so a later failed write in persist or clearAll stays quiet until
    // unloading erases the flag.
    reported_[id] = true;
    return;
  }
  auto& alarms = alarms_[id];
  for (const auto& saved : *stored) {
    auto& alarm = alarms[saved.name];
    alarm.scheduledTime = saved.scheduledTime;
    alarm.periodInMinutes = saved.periodInMinutes;
    schedule(id, saved.name, alarm);  // one already due fires at once
  }
}

void ExtensionAlarms::schedule(const std::string& id, const std::string& name, Alarm& alarm) {
  // scheduledTime is in milliseconds, wallNow in seconds: a time of 90000 with the clock at 60
  // gives a delay of 30. A time in the past gives 0.
  const double delay = std::max(0.0, alarm.scheduledTime / 1000.0 - clock_.wallNow());
  alarm.timer = clock_.after(delay, [this, id, name] { fire(id, name); });
}

// A null alarm removes the stored entry. With a null context a failed write is not reported and
// the flag stays unset, so a later failure can still be told.
void ExtensionAlarms::persist(ExtensionContext* context, const std::string& id, const std::string& name, const Alarm* alarm) {
  auto* db = databases_.open(id);
  if (!db) return;
  bool ok;
  if (alarm)
    ok = db->putAlarm({name, alarm->scheduledTime, alarm->periodInMinutes});
  else
    ok = db->removeAlarm(name);
  if (!ok && context && !reported_[id]) {
    reported_[id] = true;
    context->reportError(tr("The extension's alarms cannot be kept: %@", {db->error()}));
  }
}

void ExtensionAlarms::fire(const std::string& id, const std::string& name) {
  auto extension = alarms_.find(id);
  if (extension == alarms_.end()) return;
  auto found = extension->second.find(name);
  if (found == extension->second.end()) return;
  auto& alarm = found->second;
  const double now = clock_.wallNow() * 1000.0;
  if (now < alarm.scheduledTime) {  // the wall clock went back since it was set
    schedule(id, name, alarm);
    return;
  }
  const auto context = contexts_.context(id);
  // Described before the branches below change or erase the alarm, so the event carries the time
  // this firing was set for, not the next one.
  const auto fired = describe(name, alarm);
  if (alarm.periodInMinutes) {
    // Missed periods are not made up: the next one is a full period from now at the latest.
    const double period = *alarm.periodInMinutes * 60000.0;
    // A slightly late firing keeps the rhythm: due at 60000 with a period of 60000 and fired at
    // 60500, the next is 120000. Fired at 200000, 120000 has already passed, so the next is
    // 260000.
    double next = alarm.scheduledTime + period;
    if (next <= now) next = now + period;
    alarm.scheduledTime = next;
    persist(context.get(), id, name, &alarm);
    schedule(id, name, alarm);
  } else {
    extension->second.erase(found);
    persist(context.get(), id, name, nullptr);
  }
  // Dispatched last, when the map and the database already hold the state after this firing.
  events_.dispatch(id, "alarms.onAlarm", nlohmann::json::array({fired}));
}

void ExtensionAlarms::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  if (!context->has("alarms")) return reply(nullptr, std::string("The \"alarms\" permission is required."));
  if (call.sender.contentScript()) return reply(nullptr, std::string("alarms is not available to content scripts."));
  nlohmann::json result;
  // An empty string from run means success, with the answer left in result; create leaves it null.
  const auto error = run(call, *context, result);
  if (!error.empty()) return reply(nullptr, error);
  reply(std::move(result), std::nullopt);
}

std::string ExtensionAlarms::run(const ExtensionCall& call, ExtensionContext& context, nlohmann::json& result) {
  const auto id = context.id();
  // Arguments that are not an array count as none. The conditional yields a temporary, which the
  // reference keeps alive for the whole method.
  const auto& args = call.args.is_array() ? call.args : nlohmann::json::array();
  const auto& method = call.method;
  auto& alarms = alarms_[id];
  // A name is optional everywhere and defaults to "".
  auto nameAt = [&](size_t index, std::string& name) {
    if (args.size() <= index || args[index].is_null()) return true;
    if (!args[index].is_string()) return false;
    name = args[index].get<std::string>();
    return true;
  };

  if (method == "create") {
    std::string name;
    nlohmann::json info;
    // The form without a name: the info object comes first and the name stays "".
    if (!args.empty() && args[0].is_object()) {
      info = args[0];
    } else {
      if (!nameAt(0, name) || args.size() < 2 || !args[1].is_object()) return badCreate;
      info = args[1];
    }
    // A key given as null passes here and then counts as absent, because number refuses null.
    for (const char* key : {"when", "delayInMinutes", "periodInMinutes"})
      if (info.contains(key) && !info[key].is_null() && !number(info, key)) return badCreate;
    const bool when = number(info, "when"), delay = number(info, "delayInMinutes"), period = number(info, "periodInMinutes");
    if (when && delay) return "Cannot set both when and delayInMinutes.";
    if (!when && !delay && !period) return "Must set at least one of when, delayInMinutes, or periodInMinutes.";
    // At the limit a name already in the map is still accepted, since replacing it adds no alarm.
    if (!alarms.count(name) && alarms.size() >= maxAlarms)
      return "An extension cannot have more than " + std::to_string(maxAlarms) + " active alarms.";

    const double minimum = minimumSeconds(context.extension().manifestVersion(), testRun_);
    const double now = clock_.wallNow() * 1000.0;
    Alarm alarm;
    // The minimum is in seconds and the period in minutes: with a minimum of 30, a period of 0.1
    // is raised to 0.5.
    if (period) alarm.periodInMinutes = std::max(info["periodInMinutes"].get<double>(), minimum / 60.0);
    double first;
    if (when)
      first = info["when"].get<double>();
    else if (delay)
      first = now + std::max(info["delayInMinutes"].get<double>(), 0.0) * 60000.0;
    else
      first = now + *alarm.periodInMinutes * 60000.0;
    // Raises a first firing that is past or too near. With a minimum of 30 seconds, a delay of 0.1
    // minutes (6000 ms) becomes 30000 ms from now.
    alarm.scheduledTime = std::max(first, now + minimum * 1000.0);
    // The alarm moves into the map before it is scheduled, so its timer lives in the entry and
    // goes when that is erased or replaced.
    auto& slot = alarms[name];
    slot = std::move(alarm);  // replaces (and cancels) an alarm of the same name
    schedule(id, name, slot);
    persist(&context, id, name, &slot);
    return {};
  }
  if (method == "get") {
    std::string name;
    if (!nameAt(0, name)) return "Error in invocation of alarms.get(optional string name, optional function callback): No matching signature.";
    const auto it = alarms.find(name);
    // An unknown name answers null and is not an error.
    result = it == alarms.end() ? nlohmann::json() : describe(name, it->second);
    return {};
  }
  if (method == "getAll") {
    result = nlohmann::json::array();
    for (const auto& [name, alarm] : alarms) result.push_back(describe(name, alarm));
    return {};
  }
  if (method == "clear") {
    std::string name;
    if (!nameAt(0, name)) return "Error in invocation of alarms.clear(optional string name, optional function callback): No matching signature.";
    const bool had = alarms.erase(name) > 0;
    if (had) persist(&context, id, name, nullptr);
    result = had;
    return {};
  }
  if (method == "clearAll") {
    alarms.clear();
    // The stored alarms are cleared even if the map was empty, as it is after restore could not
    // read them.
    auto* db = databases_.open(id);
    if (db && !db->clearAlarms() && !reported_[id]) {
      reported_[id] = true;
      context.reportError(tr("The extension's alarms cannot be kept: %@", {db->error()}));
    }
    result = true;
    return {};
  }
  return "alarms." + method + " is not a function.";
}

}  // namespace tolva
