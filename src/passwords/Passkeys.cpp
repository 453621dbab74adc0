/*
 * Decides whether a page may ask for a passkey and carries the one running request to its reply.
 * handle() goes through a row of checks, each ending in a refusal, then builds the client data and
 * the key requests. A test run answers loopback pages on the spot; otherwise start() stores the
 * reply in answer_, numbers the run and hands the request to the security keys. Their outcome
 * comes back through complete(), which clears the running state before it replies. withdraw()
 * either cancels the running request by its token or notes the token for a request still to come.
 */
#include "passwords/Passkeys.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "core/InterfaceLanguage.h"
#include "passwords/Base64Url.h"
#include "passwords/PasskeyReplies.h"
#include "passwords/PasskeyRequests.h"
#include "passwords/ProbeCredential.h"
#include "passwords/SecurityKeys.h"

namespace tolva {

namespace {

using nlohmann::json;

// Each byte is taken as unsigned char because std::tolower is undefined for the negative values a
// plain char can hold.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The size test must come first: for a text shorter than the end, the subtraction would wrap
// round.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reasons off and failed share both this text and their error name, so a page can't tell from the
// reply that the setting is off. The switch has no default, which lets a compiler warn when a new
// reason has no text.
std::string message(Passkeys::Refused why) {
  switch (why) {
    case Passkeys::Refused::off: return "The operation either timed out or was not allowed.";
    case Passkeys::Refused::insecure: return "Passkeys need a secure page.";
    case Passkeys::Refused::unfocused: return "The document is not focused.";
    case Passkeys::Refused::foreignFrame: return tr("Passkeys can't be asked for from another site's frame.");
    case Passkeys::Refused::relyingParty:
      return "The relying party ID is not a registrable domain suffix of, nor equal to the current domain.";
    case Passkeys::Refused::challenge: return "A challenge is required.";
    case Passkeys::Refused::user: return "The request names no user, or one too long.";
    case Passkeys::Refused::kind: return "Not a passkey request.";
    case Passkeys::Refused::unsupported: return "No authenticator here can make that kind of key.";
    case Passkeys::Refused::aborted: return "The operation was aborted.";
    case Passkeys::Refused::replaced: return "A newer request took its place.";
    case Passkeys::Refused::excluded: return "The authenticator already holds a credential for this account.";
    case Passkeys::Refused::failed: return "The operation either timed out or was not allowed.";
    case Passkeys::Refused::strange: return "The authenticator answered with something else.";
    // Its document has no origin a passkey could belong to, whatever its address says.
    case Passkeys::Refused::sandboxed: return tr("Passkeys can't be used in a sandboxed frame.");
  }
  return "";
}

// A reason not listed here, such as insecure, replaced or strange, becomes NotAllowedError. A
// newly added reason gets that name too, without a compiler warning.
const char* errorName(Passkeys::Refused why) {
  switch (why) {
    case Passkeys::Refused::relyingParty: return "SecurityError";
    case Passkeys::Refused::challenge:
    case Passkeys::Refused::user: return "TypeError";
    case Passkeys::Refused::kind:
    case Passkeys::Refused::unsupported: return "NotSupportedError";
    case Passkeys::Refused::aborted: return "AbortError";
    case Passkeys::Refused::excluded: return "InvalidStateError";
    default: return "NotAllowedError";
  }
}

}  // namespace

Passkeys::Passkeys(SecurityKeys& keys, Facts facts) : keys_(keys), facts_(std::move(facts)) {}

// The callback handed to the keys holds a bare pointer to this object, so a running request is
// cancelled before the object goes.
Passkeys::~Passkeys() {
  if (running_) keys_.cancel();
}

json Passkeys::refusal(Refused why) { return {{"error", errorName(why)}, {"message", message(why)}}; }

// Expects a lower-case host without brackets, as handle() passes it. The dot in ".localhost" lets
// "app.localhost" through but not "notlocalhost".
bool Passkeys::isLoopback(const std::string& host) {
  return host == "localhost" || endsWith(host, ".localhost") || host == "127.0.0.1" || host == "::1";
}

std::string Passkeys::originText(const PasskeyCaller& caller) {
  std::string host = lower(caller.host);
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string text = lower(caller.protocol) + "://" + host;
  if (caller.port != 0) text += ":" + std::to_string(caller.port);
  return text;
}

std::optional<PasskeyCaller> Passkeys::pageOf(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  PasskeyCaller page;
  // The getters return pointers owned by the parsed address, so the texts are copied before it is
  // released below.
  page.protocol = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  page.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  // GLib reports -1 when the address names no port; that becomes 0, which originText() leaves out.
  page.port = std::max(g_uri_get_port(uri), 0);
  g_uri_unref(uri);
  if (page.host.empty()) return std::nullopt;
  return page;
}

// With host "login.example.com", the id "example.com" passes if the suffix test says it is not
// public, while "com" fails for want of a dot. Equality is tested first, so single-label hosts
// such as "localhost" and numeric addresses can still use themselves as id.
bool Passkeys::isRegistrableSuffix(const std::string& id, const std::string& host, const SuffixTest& isPublicSuffix) {
  if (id == host) return true;
  if (host.find(':') != std::string::npos) return false;
  if (std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; })) return false;
  // The added dot makes the match start at a label: "ample.com" is no suffix of "example.com".
  if (!endsWith(host, "." + id)) return false;
  if (id.find('.') == std::string::npos) return false;
  if (!isPublicSuffix) return false;
  return !isPublicSuffix(id);
}

void Passkeys::refuse(const Reply& reply, Refused why) {
  // What was asked stays out of the log unless debugging.
  g_debug("Passkeys refused: %s", message(why).c_str());
  reply(refusal(why));
}

void Passkeys::handle(const json& request, const PasskeyCaller& caller, Reply reply) {
  // A missing hook counts as switched off.
  if (!facts_.enabled || !facts_.enabled()) return refuse(reply, Refused::off);
  const json& kindValue = PasskeyRequests::member(request, "kind");
  const std::string kind = kindValue.is_string() ? kindValue.get<std::string>() : "";
  if (caller.sandboxed) return refuse(reply, Refused::sandboxed);
  const std::string protocol = lower(caller.protocol), host = lower(caller.host);
  if (host.empty() || !(protocol == "https" || (protocol == "http" && isLoopback(host))))
    return refuse(reply, Refused::insecure);
  // Test runs skip the focus check, so their pages can ask from a window in the background.
  if (!facts_.probe && !caller.focused) return refuse(reply, Refused::unfocused);
  // A frame asks only when it is of the page's own host, as the view shows the page: no iframe attribute
  // lets another site's frame borrow the page's standing.
  const std::optional<PasskeyCaller> shown = caller.page ? pageOf(*caller.page) : std::nullopt;
  // Past this line shown holds a value for every subframe, and the fallback for top below
  // dereferences it on that ground.
  if (!caller.mainFrame && (!shown || lower(shown->host) != host)) return refuse(reply, Refused::foreignFrame);

  // A registration carries its id inside "rp", a sign-in directly as "rpId". A missing, empty or
  // non-text id falls back to the caller's host, which then passes the suffix check by equality.
  const json& named = kind == "create" ? PasskeyRequests::member(PasskeyRequests::member(request, "rp"), "id") : PasskeyRequests::member(request, "rpId");
  std::string rpId = named.is_string() && !named.get_ref<const std::string&>().empty() ? named.get<std::string>() : host;
  rpId = lower(rpId);
  if (!isRegistrableSuffix(rpId, host, facts_.isPublicSuffix)) return refuse(reply, Refused::relyingParty);

  auto challenge = Base64Url::decode(PasskeyRequests::member(request, "challenge"));
  if (!challenge || challenge->empty()) return refuse(reply, Refused::challenge);

  const std::string origin = originText(caller);
  // A frame that was passed nothing down cannot show its chain of parents to be of one origin.
  const std::string top = caller.mainFrame ? origin : caller.topOrigin ? *caller.topOrigin : originText(*shown);
  // Cross-origin unless the frame is of one origin with every frame above it, not just with the top.
  const bool crossOrigin = !caller.mainFrame && (!caller.topOrigin || caller.crossOrigin || top != origin);
  const Bytes clientData = PasskeyRequests::clientData(kind, *challenge, origin,
                                                       crossOrigin ? std::optional<std::string>(top) : std::nullopt);
  std::vector<SecurityKeyRequest> requests;
  if (kind == "get") {
    requests.push_back(PasskeyRequests::assertion(request, rpId, clientData));
  } else if (kind == "create") {
    auto made = PasskeyRequests::registration(request, rpId, clientData);
    if (!made) return refuse(reply, Refused::user);
    requests = std::move(*made);
  } else {
    return refuse(reply, Refused::kind);
  }
  // A sign-in puts one request in the list, so an empty list comes from a registration. This check
  // is also what makes requests.front() valid below.
  if (requests.empty()) return refuse(reply, Refused::unsupported);

  // Counted before the ways part, so test answers and requests already withdrawn are included.
  ++asked_;
  last_ = {{"kind", kind}, {"rp", rpId}, {"origin", origin}, {"requests", requests.size()}};
  g_debug("Passkeys: %s for %s from %s", kind.c_str(), rpId.c_str(), origin.c_str());

  // The made-up credential answers only test runs, and only pages of this machine.
  if (facts_.probe && isLoopback(host)) {
    if (!probe_) probe_ = std::make_unique<ProbeCredential>();
    auto answer = probe_->answer(requests.front());
    if (!answer) return refuse(reply, Refused::failed);
    return reply(std::move(*answer));
  }

  const json& tokenValue = PasskeyRequests::member(request, "token");
  std::optional<std::string> token;
  if (tokenValue.is_string()) token = tokenValue.get<std::string>();
  // withdraw() can arrive before its request; the noted token then answers that request as
  // aborted, once, without touching the keys. The test for a token matters because two empty
  // optionals compare equal, which would abort requests that have none.
  if (token && token == withdrawn_) {
    withdrawn_.reset();
    return reply(refusal(Refused::aborted));
  }
  start(requests.front(), std::move(token), std::move(reply));
}

void Passkeys::start(const SecurityKeyRequest& request, std::optional<std::string> token, Reply answer) {
  if (running_) {
    // The old state is cleared before the cancel, so an outcome reported from inside cancel()
    // finds running_ false and is dropped. The older page gets its reply from here instead.
    Reply older = std::move(answer_);
    running_ = false;
    token_.reset();
    answer_ = nullptr;
    keys_.cancel();
    if (older) older(refusal(Refused::replaced));
  }
  running_ = true;
  token_ = std::move(token);
  answer_ = std::move(answer);
  // If run 1 is replaced by run 2, a late outcome of run 1 compares 1 with 2 and is ignored,
  // though running_ is true again.
  const unsigned long run = ++run_;
  const SecurityKeyRequest::Kind kind = request.kind;
  // Copied because the request belongs to a local list in handle(), which is gone when a key
  // answers later. The reply must carry the same bytes that the key signed over.
  const Bytes clientData = request.clientDataJSON;
  keys_.run(request, [this, run, kind, clientData](SecurityKeys::Outcome outcome) {
    if (!running_ || run != run_) return;  // a request that was replaced
    using Status = SecurityKeys::Outcome::Status;
    switch (outcome.status) {
      case Status::signedIn:
        // An outcome of the other kind than the one asked for is refused rather than passed to the
        // page as a result.
        if (kind != SecurityKeyRequest::Kind::get) return complete(refusal(Refused::strange));
        g_debug("Passkeys: signed in");
        return complete(PasskeyReplies::assertion({outcome.id, clientData, outcome.authenticatorData,
                                                   outcome.signature, outcome.userHandle, "cross-platform"}));
      case Status::made:
        if (kind != SecurityKeyRequest::Kind::create) return complete(refusal(Refused::strange));
        g_debug("Passkeys: made one");
        return complete(
            PasskeyReplies::registration({outcome.id, clientData, outcome.attestationObject, {"usb"}, "cross-platform"}));
      case Status::excluded: return complete(refusal(Refused::excluded));
      case Status::failed: return complete(refusal(Refused::failed));
    }
  });
}

// The reply is moved out and the state cleared before the call, so a new request made from inside
// the reply finds nothing running and isn't treated as a replacement.
void Passkeys::complete(const json& reply) {
  Reply answer = std::move(answer_);
  running_ = false;
  token_.reset();
  answer_ = nullptr;
  if (answer) answer(reply);
}

void Passkeys::withdraw(const std::optional<std::string>& token) {
  if (!token) return;
  if (running_ && token == token_) {
    // The page has given up already; the failure that follows answers it all the same.
    keys_.cancel();
    return;
  }
  // There is one slot, so a later token overwrites an earlier one.
  withdrawn_ = token;
}

}  // namespace tolva
