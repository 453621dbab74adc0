#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace tolva {

// A page script's message that waits for its answer: the body read as JSON, and the one call that answers.
class ScriptMessageReply {
 public:
  // Answers with `value`, or rejects with `error` when that is not empty.
  using Answer = std::function<void(const nlohmann::json& value, const std::string& error)>;

  // The message's body; discarded JSON when it has none that parses.
  static nlohmann::json body(JSCValue* value);
  // Holds the reply (and the context its answer is made in) until the returned call answers it once.
  static Answer keep(JSCValue* value, WebKitScriptMessageReply* reply);
};

}  // namespace tolva
