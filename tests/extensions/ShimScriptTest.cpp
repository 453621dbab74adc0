// The extension shim's JavaScript under JavaScriptCore, without a display: the shim runs over the real
// page interfaces of our engine (ExtensionApi.js), whose browser side and timers are fakes kept in the
// context. Each test is one script context of an extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <jsc/jsc.h>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ShimTemplate.h"
#include "TolvaPaths.h"
#include "WebKitFirst.h"

namespace tolva {
namespace shim_script_test {

using nlohmann::json;
using test::filledShim;

// A file that cannot be opened gives an empty string. For the engine's source that leaves "var
// makeEngine = ;", which evaluate reports as a syntax error.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the context holds besides the shim: virtual timers and the clock they keep, a document's few globals, the browser's answers
// to the engine (`engine["space.method"]`) and to native calls (`answers[api]`), and what was sent.
constexpr const char* prelude = R"JS(
var now = 0, timers = [], nextTimer = 1;
var performance = {now: () => now};
function setTimeout(f, ms) { const id = nextTimer++; timers.push({id, at: now + (ms || 0), f}); return id; }
function clearTimeout(id) { timers = timers.filter((t) => t.id !== id); }
function setInterval(f, ms) { const id = nextTimer++; timers.push({id, at: now + ms, f, every: ms}); return id; }
var clearInterval = clearTimeout;
// Runs the first timer due by `until`; answers whether one ran.
function step(until) {
  timers.sort((a, b) => a.at - b.at || a.id - b.id);
  const t = timers[0];
  if (!t || t.at > until) { now = until; return false; }
  now = t.at;
  if (t.every) t.at += t.every; else timers.shift();
  try { t.f(); } catch (e) { thrown.push(String(e && e.message || e)); }
  return true;
}
var thrown = [];
var listenersOf = {};
function addEventListener(type, f) { (listenersOf[type] = listenersOf[type] || []).push(f); }
function dispatch(type, e) { for (const f of listenersOf[type] || []) f(e); }
var channelPosts = [];
var channels = [];
class BroadcastChannel {
  constructor(name) { this.name = name; channels.push(this); }
  postMessage(data) { channelPosts.push(JSON.parse(JSON.stringify(data))); }
}
var crypto = {getRandomValues(a) { for (let i = 0; i < a.length; i++) a[i] = (i * 37 + 11) & 255; return a; }};
var console = {log() {}, warn() {}, error() {}};

var sent = [], nativeSent = [], engine = {}, answers = {}, receiver = null, started = false;
function post(seq, body) {
  const call = JSON.parse(body);
  sent.push(call);
  const answer = (value, error) => {
    if (seq) Promise.resolve().then(() => receiver.reply(seq, JSON.stringify(value === undefined ? null : value), error || null));
  };
  if (call.space === 'runtime' && call.method === 'sendNativeMessage') {
    const [application, message] = call.args;
    nativeSent.push({application, api: message.api, args: message.args});
    const handler = answers[message.api];
    answer(handler ? handler(...message.args) : {error: message.api + " isn't available in Tolva"});
    return;
  }
  const handler = engine[call.space + '.' + call.method];
  if (!handler) return answer(null);
  const result = handler(...call.args);
  if (result && result.error) answer(null, result.error); else answer(result && result.value);
}
engine['runtime.sendMessage'] = () => ({error: 'The message port closed before a response was received.'});
function start(setup) {
  const id = 'abcdefghijklmnopabcdefghijklmnop';
  globalThis.location = setup.content
    ? {protocol: 'https:', href: 'https://site.test/', origin: 'https://site.test', pathname: '/'}
    : {protocol: 'chrome-extension:', href: 'chrome-extension://' + id + setup.path, origin: 'chrome-extension://' + id,
       pathname: setup.path};
  globalThis.origin = location.origin;
  if (setup.before) setup.before();
  receiver = makeEngine(post, {id, manifest: setup.manifest, contentScript: !!setup.content, data: {}});
}
)JS";

// One script context and the order of steps it needs: the prelude's fakes, the engine's source,
// whatever the test adds, start() to build the engine, then the shim over it. The started flag
// comes last, for fakes that behave differently after startup. Tests that must change the engine
// before the shim sees it do the later steps by hand.
class ShimContext {
 public:
  // The comma operator makes webKitFirst run before the context is created.
  ShimContext() : js_((test::webKitFirst(), jsc_context_new())) {
    evaluate(prelude);
    // The engine's source is a single function expression, so it is assigned to a name. The
    // prelude's start() calls it with post, the way out to the fake browser, and keeps what it
    // returns as receiver, through which replies and deliveries come in.
    evaluate("var makeEngine = " + readText(std::string(TOLVA_SOURCE_RESOURCES) + "/extensions/ExtensionApi.js") + ";");
  }
  ~ShimContext() { g_object_unref(js_); }

  // Evaluates and answers the result as JSON ("undefined" when it has none); promise jobs run afterwards.
  std::string evaluate(const std::string& code) {
    // A length of -1 tells JavaScriptCore that the text ends at its NUL.
    JSCValue* value = jsc_context_evaluate(js_, code.c_str(), -1);
    std::string out = "undefined";
    // A script error counts as a test failure but does not stop the test: evaluate then answers
    // "undefined". The exception stays in the context until it is cleared, so without the clearing
    // the next evaluation would report it again. The quoted code is cut to 300 characters because
    // the engine and the shim arrive here as whole files.
    if (JSCException* exception = jsc_context_get_exception(js_)) {
      char* report = jsc_exception_report(exception);
      ADD_FAILURE() << "JavaScript threw: " << (report ? report : "") << "\nin: " << code.substr(0, 300);
      g_free(report);
      jsc_context_clear_exception(js_);
    } else if (value && !jsc_value_is_undefined(value)) {
      // Some values, functions among them, have no JSON form. The null text is then skipped and
      // the answer stays "undefined".
      char* text = jsc_value_to_json(value, 0);
      if (text) out = text;
      g_free(text);
    }
    if (value) g_object_unref(value);
    return out;
  }
  // The parentheses make an object literal read as an expression and not as a block. Undefined
  // turns into a null json, so a comparison through this method cannot tell null from undefined.
  json value(const std::string& expression) {
    const std::string text = evaluate("(" + expression + ")");
    return text == "undefined" ? json() : json::parse(text);
  }
  // Lets `ms` of virtual time pass, one timer at a time so that promise jobs run in between.
  void wait(double ms) {
    const double until = value("now").get<double>() + ms;
    // step() runs a timer due exactly at the limit, and when none is left it moves the clock to
    // the limit and answers false. An interval is set again from its own due time, so a 15000 ms
    // interval runs twice in two waits of 15000.
    while (value("step(" + std::to_string(until) + ")").get<bool>()) {
    }
  }
  // A promise's outcome kept in `out` once settled.
  void settle(const std::string& promise) {
    // Undefined is stored as null, since JSON would otherwise drop the value key and leave an
    // empty object. Promise.resolve lets plain values pass through the same way. A promise that
    // depends on a later timer is still 'pending' afterwards.
    evaluate("var out = 'pending'; Promise.resolve(" + promise +
             ").then((v) => { out = {value: v === undefined ? null : v}; }, (e) => { out = {error: e.message}; });");
    // No virtual time passes, but the extra evaluation lets queued promise jobs run, and timers
    // already due fire.
    wait(0);
  }

  // setup is the source of a JavaScript object, pasted into the call as it stands. events lists
  // the event names the extension's code mentions, and scripts the files it ships; both are filled
  // into the shim's template.
  void start(const std::string& setup, const json& events = json::array(), const json& scripts = json::array()) {
    evaluate("start(" + setup + ");");
    evaluate(filledShim(events, scripts));
    evaluate("started = true;");
  }

 private:
  // The context's one reference, taken over from jsc_context_new and given back in the destructor.
  JSCContext* js_;
};

// JavaScript and not JSON, hence the bare keys and single quotes. start() turns the path into the
// context's location and passes the manifest to the engine.
const std::string workerSetup =
    R"({path: '/_generated_service_worker.html', manifest: {manifest_version: 3, name: 'T', version: '2.1',
        background: {service_worker: 'bg.js'}, action: {default_popup: 'popup.html'},
        permissions: ['nativeMessaging', 'storage', 'alarms', 'tabs', 'scripting', 'contextMenus', 'declarativeNetRequest']}})";
// The same extension seen from its popup, with fewer permissions. The tests use it for what a page
// does and the worker does not.
const std::string popupSetup =
    R"({path: '/popup.html', manifest: {manifest_version: 3, name: 'T', version: '2.1',
        background: {service_worker: 'bg.js'}, action: {default_popup: 'popup.html'},
        permissions: ['nativeMessaging', 'storage', 'tabs']}})";

TEST(ShimScript, NativeCallsAnswerPromisesAndCallbacks) {
  ShimContext shim;
  shim.start(workerSetup);
  // Handlers are keyed by the browser call's name and return {value} or {error}. In the prelude's
  // post(), a call without a handler is refused with an "isn't available in Tolva" error.
  shim.evaluate("answers['bookmarks.getTree'] = () => ({value: [{id: '0', title: ''}]});"
                "answers['bookmarks.get'] = (id) => (id === 'x' ? {error: 'No bookmark x'} : {value: [{id}]});");
  shim.settle("chrome.bookmarks.getTree()");
  EXPECT_EQ(shim.value("out"), json::parse(R"({"value": [{"id": "0", "title": ""}]})"));
  // Browser calls travel as runtime.sendNativeMessage to the application "tolva". post() unpacks
  // them into nativeSent, apart from the engine's own calls, which are kept in sent as well.
  EXPECT_EQ(shim.value("nativeSent[0]"), json::parse(R"({"application": "tolva", "api": "bookmarks.getTree", "args": []})"));

  shim.settle("chrome.bookmarks.get('x')");
  EXPECT_EQ(shim.value("out"), json::parse(R"({"error": "No bookmark x"})"));

  // A callback gets the value, or lastError while it runs; the engine's lastError comes back afterwards.
  shim.evaluate("var heard = []; chrome.bookmarks.get('y', (v) => heard.push({v, e: chrome.runtime.lastError || null}));"
                "chrome.bookmarks.get('x', (v) => heard.push({v: v === undefined ? 'none' : v, e: chrome.runtime.lastError}));");
  // post() replies from a promise job, never during the call itself, so the callbacks need this
  // turn before they can be checked.
  shim.wait(0);
  EXPECT_EQ(shim.value("heard"), json::parse(R"([{"v": [{"id": "y"}], "e": null}, {"v": "none", "e": {"message": "No bookmark x"}}])"));
  // Reading undefined would not be enough, as a plain property left behind by the shim could also
  // be undefined. The descriptor shows that the engine's getter is back in place.
  EXPECT_EQ(shim.value("chrome.runtime.lastError === undefined && typeof Object.getOwnPropertyDescriptor(chrome.runtime, 'lastError').get"),
            "function");
  // The callback is taken off before the call is sent, so the browser sees just the bookmark id.
  EXPECT_EQ(shim.value("nativeSent.slice(-1)[0].args"), json::parse(R"(["x"])"));
}

TEST(ShimScript, RunsOnceAndNotInAPagesOwnWorld) {
  ShimContext shim;
  shim.start(workerSetup);
  // Keeps the identity of one namespace and one method, so that the second run can be shown to
  // replace neither.
  shim.evaluate("var firstSpace = chrome.bookmarks; var firstAdd = chrome.runtime.onMessage.addListener;"
                "chrome.runtime.onMessage.addListener(() => {});");
  shim.evaluate(filledShim(json::array(), json::array()));
  EXPECT_EQ(shim.value("firstSpace === chrome.bookmarks && firstAdd === chrome.runtime.onMessage.addListener"), true);
  // One dispatcher stands behind the engine's onMessage however often the shim ran.
  EXPECT_EQ(shim.value("chrome.runtime.onMessage._listeners.length"), 1);

  ShimContext page;
  // start() is never called here, so this context has no chrome object, much like a page's own
  // world. The variable is hoisted and lists its own name, which keeps it out of the comparison
  // below.
  page.evaluate("var before = Object.getOwnPropertyNames(globalThis);");
  page.evaluate(filledShim(json::array(), json::array()));
  EXPECT_EQ(page.value("Object.getOwnPropertyNames(globalThis).filter((n) => !before.includes(n))"), json::array());
  EXPECT_EQ(page.value("typeof __varnelShim"), "undefined");
}

TEST(ShimScript, AReplacementWithoutTheInterfacesIsIgnored) {
  ShimContext shim;
  shim.start(popupSetup);
  // kept is read between the two assignments, while the first one is still the latest. An empty
  // object is ignored, whereas one that carries a runtime really replaces chrome, so scripts that
  // install their own wrapper still can.
  shim.evaluate("var original = chrome; chrome = {}; var kept = chrome === original;"
                "var other = {runtime: {id: 'x'}}; chrome = other; var taken = chrome === other;");
  EXPECT_EQ(shim.value("[kept, taken]"), json::parse("[true, true]"));
}

struct ForwardedAnswer {
  // JavaScript passed to settle(), so constants, plain return values and promises can share one
  // table.
  const char* expression;
  const char* expected;  // JSON of the settled outcome: {"value": …} or {"error": …}
};

TEST(ShimScript, ForwardedAndFilledNamespacesAnswer) {
  // Three kinds of answer are mixed here: constants and fixed replies the shim gives itself,
  // replies passed on from the browser, and refusals. An error text from the browser, such as the
  // one for history.search, reaches the extension word for word. The redirect address is built
  // from the extension's id, with or without a leading slash in the path.
  const ForwardedAnswer cases[] = {
      {"chrome.offscreen.Reason.DOM_PARSER", R"({"value": "DOM_PARSER"})"},
      {"chrome.desktopCapture.chooseDesktopMedia(['screen'], () => {})", R"({"value": 1})"},
      {"chrome.tabs.TAB_INDEX_NONE", R"({"value": -1})"},
      {"chrome.runtime.PlatformArch.X86_64", R"({"value": "x86-64"})"},
      {"chrome.contentSettings.cookies.get({primaryUrl: 'https://a.test/'})", R"({"value": {"setting": "allow"}})"},
      {"chrome.runtime.OnInstalledReason.CHROME_UPDATE", R"({"value": "chrome_update"})"},
      {"chrome.identity.getRedirectURL('/done') === chrome.identity.getRedirectURL('done')", R"({"value": true})"},
      {"chrome.identity.getRedirectURL('done')", R"({"value": "https://abcdefghijklmnopabcdefghijklmnop.chromiumapp.org/done"})"},
      {"chrome.tabCapture.capture({})", R"({"error": "tabCapture.capture isn't available in Tolva"})"},
      {"chrome.system.cpu.getInfo()", R"({"value": {"numOfProcessors": 2}})"},
      {"chrome.privacy.services.passwordSavingEnabled.get({})", R"({"value": {"value": true, "levelOfControl": "controllable_by_this_extension"}})"},
      {"chrome.history.search({text: ''})", R"({"error": "The extension never asked for “history”"})"},
      {"chrome.declarativeNetRequest.getDisabledRuleIds({rulesetId: 'r'})", R"({"value": []})"},
      {"chrome.declarativeNetRequest.RuleActionType.UPGRADE_SCHEME", R"({"value": "upgradeScheme"})"},
  };
  ShimContext shim;
  shim.start(workerSetup);
  // Settings share one call whose name carries the path of the setting after "setting.get:", so
  // each setting can have a handler of its own.
  shim.evaluate("answers['system.cpu.getInfo'] = () => ({value: {numOfProcessors: 2}});"
                "answers['setting.get:privacy.services.passwordSavingEnabled'] = () => ({value: {value: true, "
                "levelOfControl: 'controllable_by_this_extension'}});"
                "answers['history.search'] = () => ({error: 'The extension never asked for “history”'});");
  for (const auto& c : cases) {
    shim.settle(c.expression);
    EXPECT_EQ(shim.value("out"), json::parse(c.expected)) << c.expression;
  }
  // What the engine has is its own: the shim adds no namespace over it.
  EXPECT_EQ(shim.value("typeof chrome.alarms.create === 'function' && chrome.storage.local.QUOTA_BYTES === 10485760"), true);
  // Only three rows may reach the browser. tabCapture.capture is refused with the same wording as
  // the prelude's fallback, yet it is absent here; post() records a native call before it looks
  // for a handler, so the shim must have refused it by itself.
  EXPECT_EQ(shim.value("nativeSent.map((m) => m.api)"),
            json::parse(R"(["system.cpu.getInfo", "setting.get:privacy.services.passwordSavingEnabled", "history.search"])"));
}

TEST(ShimScript, LateListenersHearTheEventsTheCodeMentions) {
  ShimContext shim;
  // An engine that refuses listeners once the worker has started.
  const std::string setup = workerSetup.substr(0, workerSetup.size() - 1) +
                            R"(, before() {}})";
  // The steps of ShimContext::start are done by hand, because addListener has to be wrapped after
  // the engine exists and before the shim runs.
  shim.evaluate("start(" + setup + ");");
  // The two events then take listeners from the shim during startup and throw for any that come
  // after started is set.
  shim.evaluate("for (const e of [chrome.alarms.onAlarm, chrome.storage.onChanged]) { const add = e.addListener;"
                "  e.addListener = function (f) { if (started) throw new Error('Listeners must be added at startup'); "
                "return add.call(this, f); }; }");
  // Only alarms.onAlarm is named as mentioned by the extension's code, so the shim has to be
  // listening there from the start. storage.onChanged is left out on purpose for the contrast.
  shim.evaluate(filledShim(json::parse(R"(["alarms.onAlarm"])"), json::array()));
  // Both listeners come late. The alarm one is served through the listener the shim placed at
  // startup; the storage one is accepted without an error but hears nothing.
  shim.evaluate("started = true; var heard = [];"
                "chrome.alarms.onAlarm.addListener((a) => heard.push('alarm ' + a.name));"
                "chrome.storage.onChanged.addListener(() => heard.push('storage'));");
  shim.evaluate(R"(receiver.deliver(JSON.stringify({kind: 'event', name: 'alarms.onAlarm', args: [{name: 'a'}]}));
                   receiver.deliver(JSON.stringify({kind: 'event', name: 'storage.onChanged', args: [{}, 'local']}));)");
  EXPECT_EQ(shim.value("heard"), json::parse(R"(["alarm a"])"));
  // Holds errors from timers only. Had addListener itself thrown, evaluate would already have
  // recorded a failure.
  EXPECT_EQ(shim.value("thrown"), json::array());
}

TEST(ShimScript, TheListenerThatKeepsTheChannelAnswersAndTheVerdictIsTold) {
  ShimContext shim;
  shim.start(workerSetup);
  // The first listener returns nothing and so leaves the message to others. The second returns
  // true, which keeps the channel open, and answers from a timer 5 ms later.
  shim.evaluate("chrome.runtime.onMessage.addListener(() => undefined);"
                "chrome.runtime.onMessage.addListener((m, s, respond) => { setTimeout(() => respond('later ' + m.n), 5); return true; });");
  // deliver answers at once, before the reply exists. It counts one listener although two were
  // added, since the engine sees just the shim's dispatcher, and waiting says that an answer will
  // follow.
  EXPECT_EQ(shim.value(R"(JSON.parse(receiver.deliver(JSON.stringify({kind: 'message', messageId: 'm1', message: {n: 1},
                          sender: {id: 'abcdefghijklmnopabcdefghijklmnop'}}))))"),
            json::parse(R"({"listeners": 1, "waiting": true})"));
  shim.wait(5);
  // The late answer travels as a call of its own, carrying the id of the message, the answer, and
  // null in place of an error.
  EXPECT_EQ(shim.value("sent.filter((c) => c.method === 'respond')"),
            json::parse(R"([{"space": "runtime", "method": "respond", "args": ["m1", "later 1", null]}])"));
  // With no page of the extension open the verdict waits; the first page that says it is there hears it.
  const char* verdicts = "channelPosts.filter((p) => p.key).map((p) => [p.key, p.from, p.verdict, p.heard])";
  EXPECT_EQ(shim.value(verdicts), json::array());
  // The channel is a fake without a partner, so calling its onmessage by hand plays the part of
  // another page that announces itself.
  shim.evaluate("channels[0].onmessage({data: {there: true, from: 'page1'}})");
  // The key is the message as JSON text, so a page can match the verdict to what it sent. The
  // filter on key leaves out posts that only announce a context.
  EXPECT_EQ(shim.value(verdicts), json::parse(R"([["{\"n\":1}", "worker", "answers", true]])"));
}

TEST(ShimScript, APageSaysHelloAndTellsThatItsOwnMessagesPass) {
  ShimContext shim;
  shim.start(popupSetup);
  // The listener returns nothing, so this page does not answer its own message: the verdict is
  // "passes", and heard is false.
  shim.evaluate("chrome.runtime.onMessage.addListener(() => {}); chrome.runtime.sendMessage({ask: 1});");
  // Each post is reduced to one string and compared in order: the page makes itself known first,
  // and the verdict on its message follows.
  EXPECT_EQ(shim.value("channelPosts.map((p) => p.there ? 'there' : p.hello ? 'hello ' + p.where : p.key + ' ' + p.verdict + ' ' + p.heard)"),
            json::parse(R"(["there", "hello /popup.html", "{\"ask\":1} passes false"])"));
}

TEST(ShimScript, AMessageNobodyAnswersReachesACallbackAsLastError) {
  ShimContext shim;
  shim.start(popupSetup);
  // The prelude's default handler for runtime.sendMessage refuses every message. With a callback
  // that refusal must not surface as a rejected promise: the callback runs with undefined and
  // finds the reason in lastError.
  shim.evaluate("var got; chrome.runtime.sendMessage({q: 1}, (r) => { got = [r === undefined, chrome.runtime.lastError.message]; });");
  shim.wait(0);
  EXPECT_EQ(shim.value("got"), json::parse(R"([true, "The message port closed before a response was received."])"));
}

TEST(ShimScript, UserScriptMessagesGoToTheirOwnEvent) {
  ShimContext shim;
  shim.start(workerSetup);
  // The __varnelUserScript envelope is what sends a message to the other event. It is taken off on
  // the way, so the listener gets 'hi' and not the wrapping object, and the ordinary onMessage
  // listener stays silent.
  shim.evaluate("var heard = []; chrome.runtime.onMessage.addListener((m) => heard.push('message'));"
                "chrome.runtime.onUserScriptMessage.addListener((m, s, respond) => { heard.push('user ' + m); respond('ok'); });");
  // Answered while it ran: the answer goes back with the delivery, not as a call of its own.
  EXPECT_EQ(shim.value(R"(JSON.parse(receiver.deliver(JSON.stringify({kind: 'message', messageId: 'm2',
                          message: {__varnelUserScript: true, message: 'hi'}, sender: {}}))).answer)"),
            json::parse(R"({"value": "\"ok\"", "error": null})"));
  EXPECT_EQ(shim.value("heard"), json::parse(R"(["user hi"])"));
  EXPECT_EQ(shim.value("sent.filter((c) => c.method === 'respond')"), json::array());
}

TEST(ShimScript, UserScriptsRegisterAsContentScriptsOfTheirOwnIds) {
  ShimContext shim;
  // The worker's own steps are repeated below in place of shim.start, because two scripting
  // methods are replaced between the engine and the shim.
  const std::string setup = R"({path: '/_generated_service_worker.html', manifest: {manifest_version: 3, name: 'U',
      version: '1', background: {service_worker: 'bg.js'}, permissions: ['nativeMessaging', 'scripting', 'userScripts']},
      before() {}})";
  // Plays the browser's store: save replaces the whole list, list returns it, and file names the
  // packaged file that stands in for a script's inline code.
  shim.evaluate("var registered = [], stored = [];"
                "answers['userScripts.list'] = () => ({value: stored});"
                "answers['userScripts.save'] = (list) => { stored = list; return {value: null}; };"
                "answers['userScripts.file'] = (s) => ({value: '_varnel/' + s.id + '.js'});");
  // These replacements must be in place before the shim runs, so that what it passes on to the
  // engine ends up in registered. They read the variable at each call, so the test may later
  // assign it a new list.
  shim.evaluate("start(" + setup + "); chrome.scripting.registerContentScripts = (list) => { registered.push(...list); "
                "return Promise.resolve(); }; chrome.scripting.getRegisteredContentScripts = () => Promise.resolve(registered);");
  shim.evaluate(filledShim(json::array(), json::array()));
  shim.settle("chrome.userScripts.register([{id: 'a', js: [{code: '1'}]}])");
  EXPECT_EQ(shim.value("out"), json::parse(R"({"value": null})"));
  // The engine's id gets the varnel-us- prefix, which keeps it apart from content scripts the
  // extension registers itself, and the inline code is replaced by a file. Everything the caller
  // left out is given a value: here the matches cover all addresses and the script runs at
  // document_idle.
  EXPECT_EQ(shim.value("registered"), json::parse(R"([{"id": "varnel-us-a", "matches": ["*://*/*"], "excludeMatches": [],
      "js": ["_varnel/a.js"], "runAt": "document_idle", "allFrames": false, "world": "ISOLATED", "persistAcrossSessions": false}])"));
  // The store keeps the caller's own id without the prefix, and duplicates are reported under that
  // name as well.
  EXPECT_EQ(shim.value("stored.map((s) => s.id)"), json::parse(R"(["a"])"));
  shim.settle("chrome.userScripts.register([{id: 'a', js: [{code: '2'}]}])");
  EXPECT_EQ(shim.value("out"), json::parse(R"({"error": "Duplicate script id 'a'"})"));
  // The duplicate was turned away before anything was registered, so the engine's list did not
  // grow.
  EXPECT_EQ(shim.value("registered.length"), 1);

  // A page-world script registered through scripting gets the passkey file first; an isolated one does not.
  shim.evaluate("registered = []; chrome.scripting.registerContentScripts([{id: 'm', js: ['m.js'], world: 'main'},"
                "{id: 'i', js: ['i.js']}]);");
  // The world is written 'main' in lower case and is still recognised. A script that names no
  // world counts as isolated and keeps its file list as given.
  EXPECT_EQ(shim.value("registered.map((s) => s.js)"), json::parse(R"([["tolva-passkeys.js", "m.js"], ["i.js"]])"));
}

TEST(ShimScript, PortsBetweenTheExtensionsOwnEndsDeliverEachMessageOnce) {
  ShimContext shim;
  shim.start(popupSetup);
  // Each message posted on a port is wrapped with a pair: a string for the sending end and a
  // running number that starts at 1. The receiving end uses the pair to drop repeats.
  shim.evaluate("var heard = []; var port = chrome.runtime.connect({name: 'p'});"
                "port.onMessage.addListener((m) => heard.push(m)); port.postMessage({hi: 1});");
  EXPECT_EQ(shim.value("sent.filter((c) => c.method === 'portPost').map((c) => [typeof c.args[1].__varnelPort[0], "
                       "c.args[1].__varnelPort[1], c.args[1].message])"),
            json::parse(R"([["string", 1, {"hi": 1}]])"));
  // The port's id is the third argument of the engine's connect call. Number 1 arrives twice from
  // the same end, and its repeat is dropped; number 2 is new and passes. A message without the
  // envelope has nothing to compare and is delivered as it is.
  shim.evaluate(R"(var id = sent.find((c) => c.method === 'connect').args[2];
                   for (const n of [1, 1, 2]) receiver.deliver(JSON.stringify({kind: 'portMessage', portId: id,
                     message: {__varnelPort: ['other', n], message: 'm' + n}}));
                   receiver.deliver(JSON.stringify({kind: 'portMessage', portId: id, message: 'plain'}));)");
  EXPECT_EQ(shim.value("heard"), json::parse(R"(["m1", "m2", "plain"])"));
}

TEST(ShimScript, ASecondInstallInOneRunIsAnUpdate) {
  ShimContext shim;
  shim.start(workerSetup);
  // The browser says that this extension's background was already loaded earlier in the run, so an
  // "install" from the engine is no longer a first one.
  shim.evaluate("var details = []; answers['background.loadedBefore'] = () => ({value: true});"
                "chrome.runtime.onInstalled.addListener((d) => details.push(d));");
  shim.evaluate(R"(receiver.deliver(JSON.stringify({kind: 'event', name: 'runtime.onInstalled', args: [{reason: 'install'}]}));
                   receiver.deliver(JSON.stringify({kind: 'event', name: 'runtime.onInstalled', args: [{reason: 'chrome_update'}]}));)");
  shim.wait(0);
  // The order is the reverse of the delivery. The install has to wait for the browser's answer
  // before it can be rewritten, while chrome_update needs no question and is passed on directly.
  // The previous version is taken from the manifest, which says 2.1.
  EXPECT_EQ(shim.value("details"),
            json::parse(R"([{"reason": "chrome_update"}, {"reason": "update", "previousVersion": "2.1"}])"));
}

TEST(ShimScript, PermissionsSortNamesBetweenEngineAndBrowser) {
  // None of these names is in the manifest. contains follows the browser's list of granted names,
  // which holds bookmarks only, while request follows the fake's verdict, which agrees to history
  // and declines downloads. An unknown name is answered with false in both.
  const ForwardedAnswer cases[] = {
      {"chrome.permissions.contains({permissions: ['noSuchThing']})", R"({"value": false})"},
      {"chrome.permissions.contains({permissions: ['history']})", R"({"value": false})"},
      {"chrome.permissions.contains({permissions: ['bookmarks']})", R"({"value": true})"},
      {"chrome.permissions.request({permissions: ['history']})", R"({"value": true})"},
      {"chrome.permissions.request({permissions: ['downloads']})", R"({"value": false})"},
      {"chrome.permissions.request({permissions: ['noSuchThing']})", R"({"value": false})"},
  };
  // One context serves all rows, so nativeSent collects the requests of the whole table for the
  // check at the end.
  ShimContext shim;
  shim.start(workerSetup);
  shim.evaluate("answers['permissions.granted'] = () => ({value: ['bookmarks']});"
                "answers['permissions.request'] = (names) => ({value: names.includes('history')});");
  for (const auto& c : cases) {
    shim.settle(c.expression);
    EXPECT_EQ(shim.value("out"), json::parse(c.expected)) << c.expression;
  }
  // Two requests for three request rows: noSuchThing is declined without asking the browser. The
  // names go as one argument, a list, hence the double nesting inside each entry.
  EXPECT_EQ(shim.value("nativeSent.filter((m) => m.api === 'permissions.request').map((m) => m.args)"),
            json::parse(R"([[["history"]], [["downloads"]]])"));
}

TEST(ShimScript, TabsGainTheirGroupAndTheBrowsersDescription) {
  ShimContext shim;
  shim.start(workerSetup);
  // Tab 7 comes from the engine without an address and tab 8 with one. The browser is asked by
  // index and not by id.
  shim.evaluate("engine['tabs.query'] = () => ({value: [{id: 7, index: 0, active: true}, {id: 8, index: 1, url: 'https://a.test/'}]});"
                "answers['tabs.describe'] = (indexes) => ({value: indexes.map((i) => ({url: 'https://tab' + i + '.test/', title: 'T' + i}))});");
  shim.settle("chrome.tabs.query({})");
  EXPECT_EQ(shim.value("out"), json::parse(R"({"value": [
      {"id": 7, "index": 0, "active": true, "groupId": -1, "url": "https://tab0.test/", "title": "T0"},
      {"id": 8, "index": 1, "url": "https://a.test/", "groupId": -1}]})"));
  // One question for the one tab that lacked an address. Tab 8 has no title either, but its
  // address is enough to leave it out. Both tabs get groupId -1 without any call.
  EXPECT_EQ(shim.value("nativeSent.map((m) => [m.api, m.args])"), json::parse(R"([["tabs.describe", [[0]]]])"));
}

TEST(ShimScript, MenuContextsAndNetworkRulesAreMendedBeforeTheEngineSeesThem) {
  ShimContext shim;
  shim.start(workerSetup);
  // browser_action and page_action are both folded into action, which appears once however many
  // names led to it. launcher is dropped, and a menu left with no context falls back to page.
  shim.evaluate("chrome.contextMenus.create({id: 'a', title: 'A', contexts: ['browser_action', 'launcher', 'page_action']});"
                "chrome.contextMenus.create({id: 'b', title: 'B', contexts: ['launcher']});");
  EXPECT_EQ(shim.value("sent.filter((c) => c.space === 'contextMenus').map((c) => c.args[0].contexts)"),
            json::parse(R"([["action"], ["page"]])"));

  // The engine refuses the whole update over one rule: that rule is reported and left out.
  shim.evaluate(R"(engine['declarativeNetRequest.updateDynamicRules'] = (options) =>
      (options.addRules.some((r) => r.id === 2) ? {error: 'Invalid rule at index 1: bad'} : {value: null});
    chrome.declarativeNetRequest.updateDynamicRules({addRules: [
      {id: 1, action: {type: 'redirect', redirect: {url: chrome.runtime.getURL('x.html')}}, condition: {}},
      {id: 2, action: {type: 'block'}, condition: {}},
      {id: 3, action: {type: 'block'}, condition: {resourceTypes: ['webtransport']}},
      {id: 4, action: {type: 'block'}, condition: {resourceTypes: ['webbundle', 'script'], excludedResourceTypes: ['object']}}]});)");
  // The refusal and the new attempt each come back through promise jobs, so the sequence is
  // complete only after this.
  shim.wait(0);
  // The last update sent is the one the engine accepted. Rule 1's address inside the extension
  // became an extensionPath. Rule 3 is gone because webtransport was its only resource type, while
  // rule 4 keeps script and loses the unsupported names, even where that leaves its excluded list
  // empty.
  EXPECT_EQ(shim.value("sent.filter((c) => c.method === 'updateDynamicRules').map((c) => c.args[0].addRules)").back(),
            json::parse(R"([{"id": 1, "action": {"type": "redirect", "redirect": {"extensionPath": "/x.html"}}, "condition": {}},
                            {"id": 4, "action": {"type": "block"}, "condition": {"resourceTypes": ["script"], "excludedResourceTypes": []}}])"));
  // The index in the refusal counts in the list that was sent, where rule 2 stands second. Rule 3
  // was dropped beforehand, and no report is made for it.
  EXPECT_EQ(shim.value("nativeSent.filter((m) => m.api === 'debug.error').map((m) => m.args[0])"),
            json::parse(R"(["declarativeNetRequest: rule 2 left out — Invalid rule at index 1: bad"])"));
}

// A page that hears nothing from the background pings it, has the browser wake it, and asks for a restart
// when it stays silent; a background that answers the ping is left alone.
TEST(ShimScript, ASilentBackgroundIsWokenThenRestartedFromThePages) {
  struct Case {
    const char* name;
    std::string setup;
    // Pasted as source into the fake engine's handler. With null the ping gets no answer of any
    // use; with a value the background counts as alive.
    const char* pingAnswer;  // what the engine answers a ping with
    json asked;              // the browser calls the check made
  } cases[] = {
      {"silent", popupSetup, "null", json::parse(R"(["background.wake", "background.revive"])")},
      {"answers", popupSetup, "{value: 'pong'}", json::array()},
      {"the background itself", workerSetup, "null", json::array()},
  };
  for (const auto& c : cases) {
    // A fresh context for each case, so the calls and pings counted below belong to that case
    // only.
    ShimContext shim;
    shim.start(c.setup);
    // Pings are told from ordinary messages by __varnelPing. Every other message is refused, which
    // is how a background that does not react looks to the page.
    shim.evaluate(std::string("engine['runtime.sendMessage'] = (to, m) => (m && m.__varnelPing ? ") + c.pingAnswer +
                  " : {error: 'nobody'}); answers['background.wake'] = () => ({value: null});"
                  "answers['background.revive'] = () => ({value: null});");
    // This unanswered message is what sets off the check. The catch is needed because the fake
    // refuses it.
    shim.evaluate("chrome.runtime.sendMessage({hello: 1}).catch(() => {});");
    // Virtual time, long enough for the whole sequence to finish: the repeated pings, the wake and
    // the request for a restart.
    shim.wait(20000);
    EXPECT_EQ(shim.value("nativeSent.map((n) => n.api).filter((a) => a.startsWith('background.'))"), c.asked) << c.name;
    const int pings = shim.value("sent.filter((s) => s.method === 'sendMessage' && s.args[1] && s.args[1].__varnelPing).length");
    // A silent background is pinged four times and one that answers just once. The worker never
    // pings, as it would be asking itself. The last two cases both expect no browser calls, so the
    // setup has to tell them apart.
    EXPECT_EQ(pings, c.asked.empty() ? (c.setup == workerSetup ? 0 : 1) : 4) << c.name;
  }
}

TEST(ShimScript, TheIdlePollAsksWithTheDetectionInterval) {
  ShimContext shim;
  const std::string setup = R"({path: '/_generated_service_worker.html', manifest: {manifest_version: 3, name: 'I',
      version: '1', permissions: ['nativeMessaging', 'idle']}})";
  shim.start(setup);
  // The fake reports active on the first poll and idle from then on, so the change shows at the
  // second poll. The interval of 5 is below what the shim accepts.
  shim.evaluate("var states = ['active', 'idle']; var heard = [];"
                "answers['idle.queryState'] = () => ({value: states.shift() || 'idle'});"
                "chrome.idle.setDetectionInterval(5); chrome.idle.onStateChanged.addListener((s) => heard.push(s));");
  // The first poll falls exactly on 15000 and is included. It reports active, which is no change,
  // so no listener hears it.
  shim.wait(15000);
  EXPECT_EQ(shim.value("heard"), json::array());
  shim.wait(15000);
  EXPECT_EQ(shim.value("heard"), json::parse(R"(["idle"])"));
  // The requested 5 was raised to 15, both in the question put to the browser and in the time
  // between polls: 30000 ms of virtual time hold two of them.
  EXPECT_EQ(shim.value("nativeSent.filter((m) => m.api === 'idle.queryState').map((m) => m.args)"),
            json::parse("[[15], [15]]"));
}

TEST(ShimScript, ErrorsAreReportedToTheBrowser) {
  ShimContext shim;
  shim.start(popupSetup);
  // dispatch calls the handlers the shim gave to the prelude's addEventListener. The rejection's
  // reason is a plain string, so the report cannot count on a message property.
  shim.evaluate("dispatch('error', {message: 'Uncaught Error: boom', filename: "
                "'chrome-extension://abcdefghijklmnopabcdefghijklmnop/lib/x.js', lineno: 3});"
                "dispatch('unhandledrejection', {reason: 'plain'});");
  // The extension's base address is cut from the file name, which leaves a path inside the
  // extension and the line.
  EXPECT_EQ(shim.value("nativeSent.filter((m) => m.api === 'debug.error').map((m) => m.args[0])"),
            json::parse(R"(["Uncaught Error: boom @ lib/x.js:3", "unhandled: plain"])"));
}

TEST(ShimScript, ContentScriptsKeepTheEnginesMessaging) {
  ShimContext shim;
  // content makes start() place the context on an https page, with the extension known only from
  // the manifest and id handed to the engine.
  shim.start(R"({content: true, manifest: {manifest_version: 3, name: 'C', version: '1', permissions: ['nativeMessaging']}})");
  shim.evaluate("var f = () => true; chrome.runtime.onMessage.addListener(f);");
  // The engine holds the very function that was added and not a dispatcher. The marker shows that
  // the shim did run here and chose to leave messaging alone, unlike in a page's own world, where
  // the marker is undefined.
  EXPECT_EQ(shim.value("chrome.runtime.onMessage._listeners[0] === f && typeof __varnelShim === 'boolean'"), true);
  EXPECT_EQ(shim.value("chrome.bookmarks === undefined && channelPosts.length === 0"), true);
}

TEST(ShimScript, AWorkerImportsOnlyWhatTheExtensionShips) {
  ShimContext shim;
  // JavaScriptCore alone has no importScripts, DOMException or URL. They are set before the shim
  // runs, so that it can find and wrap importScripts. The small URL resolves a relative name
  // against the directory of its base, which for the worker is the extension's root.
  shim.evaluate("var imported = []; globalThis.importScripts = (...urls) => imported.push(...urls);"
                "globalThis.DOMException = class extends Error { constructor(m, n) { super(m); this.name = n; } };"
                "globalThis.URL = class { constructor(u, base) { const full = /^[a-z-]+:/.test(u) ? u : base.replace(/[^/]*$/, '') + u;"
                "  this.href = full; this.pathname = full.replace(/^[a-z-]+:\\/\\/[^/]*/, ''); } };");
  // The leading "-" marks a shipped file that is empty: importing it must succeed, though there is
  // nothing to run.
  shim.start(workerSetup, json::array(), json::parse(R"(["-/lib/empty.js", "/bg.js", "/lib/a.js"])"));
  shim.evaluate("importScripts('lib/a.js', 'lib/empty.js', 'https://cdn.test/x.js');"
                "var failure; try { importScripts('lib/missing.js'); } catch (e) { failure = [e.name, e.message]; }");
  // Shipped files are passed on as full addresses, lib/empty.js is skipped without an error, and
  // an address on another host goes through although it is not on the list.
  EXPECT_EQ(shim.value("imported"),
            json::parse(R"(["chrome-extension://abcdefghijklmnopabcdefghijklmnop/lib/a.js", "https://cdn.test/x.js"])"));
  // A file of the extension that is not on the list is refused with the error a browser would
  // raise, so code that catches a NetworkError by name still works.
  EXPECT_EQ(shim.value("failure"), json::parse(R"(["NetworkError", "Failed to execute 'importScripts' on 'WorkerGlobalScope': The script at 'chrome-extension://abcdefghijklmnopabcdefghijklmnop/lib/missing.js' failed to load."])"));
}

}  // namespace shim_script_test
}  // namespace tolva
