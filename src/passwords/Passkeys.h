#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "passwords/Bytes.h"
#include "passwords/PasskeyCaller.h"

namespace tolva {

class ProbeCredential;
class SecurityKeys;
struct SecurityKeyRequest;

// The browser's side of passkeys: checks each request a page sends, hands it to the security keys (or,
// in a test run and for loopback pages only, to the made-up credential) and answers the page with a
// result or with the error name and text a site expects. One request runs at a time for the whole
// program; a newer one takes the place of the running one. Main thread only.
class Passkeys {
 public:
  // Why a request was refused or failed; each is answered as {"error", "message"}.
  enum class Refused {
    off = 1, insecure, unfocused, foreignFrame, relyingParty, challenge, user, kind, unsupported, aborted,
    replaced, excluded, failed, strange, sandboxed
  };
  using Reply = std::function<void(nlohmann::json)>;
  using SuffixTest = std::function<bool(std::string_view)>;
  struct Facts {
    std::function<bool()> enabled;  // the "passkeys" setting
    bool probe = false;             // a test run
    SuffixTest isPublicSuffix;      // none: only an id equal to the host passes
  };

  Passkeys(SecurityKeys& keys, Facts facts);
  ~Passkeys();
  Passkeys(const Passkeys&) = delete;
  Passkeys& operator=(const Passkeys&) = delete;

  // Replies exactly once: at once for refusals and the made-up credential, later for a security key.
  void handle(const nlohmann::json& message, const PasskeyCaller& caller, Reply reply);
  // A page gave up on the request with this token.
  void withdraw(const std::optional<std::string>& token);

  // How many requests passed every check and were handed on, and the last of them
  // ({"kind", "rp", "origin", "requests"}; empty before the first).
  long asked() const { return asked_; }
  const nlohmann::json& lastRequest() const { return last_; }
  bool running() const { return running_; }

  static nlohmann::json refusal(Refused why);
  static bool isRegistrableSuffix(const std::string& id, const std::string& host, const SuffixTest& isPublicSuffix);
  static bool isLoopback(const std::string& host);
  // scheme://host[:port], the host in brackets when it holds ":".
  static std::string originText(const PasskeyCaller& caller);
  // The scheme, host and port of a page's address; none without a host.
  static std::optional<PasskeyCaller> pageOf(const std::string& address);

 private:
  void refuse(const Reply& reply, Refused why);
  void start(const SecurityKeyRequest& request, std::optional<std::string> token, Reply answer);
  void complete(const nlohmann::json& reply);

  SecurityKeys& keys_;
  Facts facts_;
  std::unique_ptr<ProbeCredential> probe_;
  bool running_ = false;
  unsigned long run_ = 0;  // which request the keys are answering; older answers are dropped
  std::optional<std::string> token_;
  std::optional<std::string> withdrawn_;  // a request its page gave up on before it started
  Reply answer_;
  long asked_ = 0;
  nlohmann::json last_ = nlohmann::json::object();
};

}  // namespace tolva
