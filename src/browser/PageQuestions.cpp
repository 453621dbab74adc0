// Page dialogs, file choices, camera and microphone questions, HTTP sign-in, untrusted certificates and
// addresses for other applications.
#include "browser/PageQuestions.h"

#include "browser/Browser.h"
#include "core/Challenge.h"
#include "core/Defaults.h"
#include "core/DialogRun.h"
#include "core/InterfaceLanguage.h"
#include "core/PageDialogs.h"
#include "core/Storage.h"
#include "core/UrlBits.h"
#include "pages/Tab.h"

namespace tolva {

PageQuestions::PageQuestions(Browser& browser) : browser_(browser) {}

// Each path answers `done` once. When no dialog can be shown, or the tab's run of dialogs is
// suppressed, an alert counts as acknowledged while a confirm or prompt counts as cancelled. A
// null tab has no run to consult, so its dialogs are plain.
void PageQuestions::pageDialog(Tab* tab, DialogKind kind, const std::string& host, const std::string& message,
                               const std::string& text, std::function<void(bool, std::optional<std::string>)> done) {
  auto show = tab ? tab->dialogs.next(tab->address().value_or("")) : DialogRun::Show::plain;
  if (!dialogs || show == DialogRun::Show::suppressed) {
    done(kind == DialogKind::alert, std::nullopt);
    return;
  }
  PageDialogs::Question q;
  q.title = host.empty() ? tr("This page says") : host;
  q.detail = message;
  // The reply is read by position: OK must stay button 0.
  q.buttons = {tr("OK")};
  if (kind != DialogKind::alert) q.buttons.push_back(tr("Cancel"));
  if (kind == DialogKind::prompt) q.field = text;
  if (show == DialogRun::Show::offerStop) q.check = tr("_Don't let this page show more dialogs");
  // The id is kept instead of the pointer, because the tab may be closed while the dialog is open;
  // it is looked up again when the reply comes.
  std::string id = tab ? tab->id() : "";
  dialogs->ask(tab, q, [this, id, kind, done = std::move(done)](const PageDialogs::Reply& reply) {
    bool ok = reply.button == 0;
    auto asker = id.empty() ? nullptr : browser_.tabWithID(id);
    if (asker) asker->dialogs.answered(reply.checked);
    // Text goes back for a prompt confirmed with OK; a cancelled prompt gives false and no text.
    // An alert gives true whichever way it was dismissed.
    if (kind == DialogKind::prompt && ok) done(true, reply.text);
    else done(kind == DialogKind::alert || ok, std::nullopt);
    // Closing comes last, once the page has its answer and the tab's dialog run has been updated.
    if (reply.closeTab && asker) browser_.close(*asker);
  });
}

void PageQuestions::chooseFiles(Tab* tab, bool folders, bool several,
                                std::function<void(std::optional<std::vector<std::string>>)> done) {
  if (!dialogs) {
    done(std::nullopt);
    return;
  }
  dialogs->chooseFiles(tab, folders, several, std::move(done));
}

// Tries three things in order: a kept answer, refusal because another question is open, then
// asking. A kept answer is therefore given even while another question waits.
void PageQuestions::requestCapture(Tab* tab, const std::string& origin, CaptureChoice::Kind kind,
                                   std::function<void(bool)> decide) {
  std::string url = origin;
  // An origin without a host cannot name a site, so the tab's own address stands in for it, both
  // for the key and for the name shown.
  if (UrlBits::host(url).empty() && tab && tab->address()) url = *tab->address();
  auto key = CaptureChoice::keyFor(url, kind);
  if (key)
    if (auto known = Storage::defaults().boolean(*key)) {
      decide(*known);
      return;
    }
  if (decide_) {
    decide(false);  // one question at a time; a second one is refused, not queued
    return;
  }
  // A set decide_ is what marks a question as open, and allowCapture() and denyCapture() do
  // nothing without it. It is stored before `asking` changes, so an answer given in response to
  // that change finds it.
  decide_ = std::move(decide);
  // An empty key tells answerCapture() not to keep the answer.
  askedAbout_ = key.value_or("");
  std::string host = UrlBits::host(url);
  asking.set(CaptureChoice::Ask{host.empty() ? tr("This page") : host, CaptureChoice::wants(kind)});
}

namespace {

void answerCapture(std::function<void(bool)>& decide, std::string& askedAbout, bool grant) {
  // Pages without a host are asked again next time: their answer is not kept.
  if (!askedAbout.empty()) Storage::defaults().set(askedAbout, grant);
  auto handler = std::move(decide);
  // A moved-from std::function may still hold something, so it is emptied explicitly; otherwise
  // the question could still seem open and later requests would be refused.
  decide = nullptr;
  askedAbout.clear();
  if (handler) handler(grant);
}

}  // namespace

// Does nothing when no question is open, so a repeated answer has no effect.
void PageQuestions::allowCapture() {
  if (!decide_) return;
  answerCapture(decide_, askedAbout_, true);
  asking.set(std::nullopt);
}

void PageQuestions::denyCapture() {
  if (!decide_) return;
  answerCapture(decide_, askedAbout_, false);
  asking.set(std::nullopt);
}

void PageQuestions::forgetCaptureChoices() {
  auto& defaults = Storage::defaults();
  // Searching backwards from position 0 can match only at the start, so this picks the keys that
  // begin with the prefix and leaves other settings alone.
  for (const auto& key : defaults.keys())
    if (key.rfind(CaptureChoice::prefix, 0) == 0) defaults.remove(key);
  browser_.toast.announce(tr("Camera and microphone choices forgotten"));
}

void PageQuestions::signIn(Tab* tab, const std::string& key, const std::string& host, const std::string& realm, bool retry,
                           std::function<void(Credentials)> answer) {
  // The engine only says whether this is a retry; the count of refusals per resource is ours.
  int failures = retry ? signInFailures_[key] + 1 : 0;
  // A first request stores 0, and each retry adds one: 0, 1, 2. A fresh request for the same key
  // thus starts over, whatever count was left from before.
  signInFailures_[key] = failures;
  if (Challenge::signIn(failures) == Challenge::Answer::cancel || !dialogs) {
    // Giving up drops the count, so refusals from this round do not weigh on the next one.
    signInFailures_.erase(key);
    answer(std::nullopt);
    return;
  }
  PageDialogs::Question q;
  q.title = Challenge::signInTitle(host);
  q.detail = Challenge::signInDetail(realm, failures);
  q.buttons = {tr("Sign In"), tr("Cancel")};
  q.credentials = true;
  dialogs->ask(tab, q, [answer = std::move(answer)](const PageDialogs::Reply& reply) {
    if (reply.button == 0) answer(std::make_pair(reply.user, reply.password));
    else answer(std::nullopt);
  });
}

// Finds the host of the page that the connection belongs to, trying the page's address, then the
// tab's address, then the load still pending. If none has a host, pageHost stays empty and
// Challenge::trust() decides without it.
void PageQuestions::untrusted(Tab* tab, const std::string& host, const std::string& pageUrl,
                              std::function<void(bool)> answer) {
  std::optional<std::string> pageHost;
  if (!UrlBits::host(pageUrl).empty()) {
    pageHost = UrlBits::host(pageUrl);
  } else if (tab) {
    std::string h = tab->address() ? UrlBits::host(*tab->address()) : "";
    if (h.empty() && tab->pending) h = UrlBits::host(*tab->pending);
    if (!h.empty()) pageHost = h;
  }
  switch (Challenge::trust(host, pageHost)) {
    case Challenge::Answer::trust: answer(true); return;
    case Challenge::Answer::ask: break;
    // Any verdict other than trust or ask refuses the connection, as does having no way to show
    // the question.
    default: answer(false); return;
  }
  if (!dialogs) {
    answer(false);
    return;
  }
  PageDialogs::Question q;
  q.title = tr("%@ can't prove who it is", {host});
  q.detail = tr("Its certificate isn't trusted by this computer. Someone could be reading what you send. "
                "Continue only if you know why it looks like this.");
  // Unlike the other questions, the first button is the refusal, so going on is button 1 in the
  // reply below.
  q.buttons = {tr("Go Back"), tr("Continue Anyway")};
  q.warning = true;
  dialogs->ask(tab, q, [answer = std::move(answer)](const PageDialogs::Reply& reply) { answer(reply.button == 1); });
}

void PageQuestions::openOutside(Tab* tab, const std::string& url, const std::string& scheme,
                                const NavigationPolicy::Action& action) {
  auto& pageServices = browser_.pageServices;
  // Without a lookup service, the scheme counts as having no application, and the policy decides
  // on that basis.
  std::optional<std::string> app = pageServices.outsideApp ? pageServices.outsideApp(scheme) : std::nullopt;
  auto what = NavigationPolicy::outside(action, scheme, app.has_value());
  if (what == NavigationPolicy::Outside::nothing || !pageServices.launchOutside) return;
  if (what == NavigationPolicy::Outside::openAtOnce) {
    pageServices.launchOutside(url);
    return;
  }
  if (!dialogs) return;
  std::string host = UrlBits::host(action.pageUrl);
  PageDialogs::Question q;
  q.title = tr("Open \u201c%@\u201d?", {*app});
  q.detail = tr("%@ wants to open %@.", {host.empty() ? tr("This page") : host, *app});
  q.buttons = {tr("Open"), tr("Cancel")};
  // The launcher and the address are copied into the callback, so the reply does not depend on
  // this call's references, which are gone by then.
  auto launch = pageServices.launchOutside;
  dialogs->ask(tab, q, [launch, url](const PageDialogs::Reply& reply) {
    if (reply.button == 0) launch(url);
  });
}

}  // namespace tolva
