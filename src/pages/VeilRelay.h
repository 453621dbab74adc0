#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tolva {

class Tab;
struct PageReport;

// The tab's end of the element picker ("brennoVeil"): a pick, the end of pick mode, or a trouble text,
// handed to the tab's element picker listener. Only the main frame's program world counts.
struct VeilRelay {
  struct Message {
    enum class Kind { pick, end, trouble };
    Kind kind = Kind::pick;
    std::string selector, label, note;  // a pick
    std::string trouble;
    bool operator==(const Message&) const = default;
  };

  // What a body means; none for a body of another shape.
  static std::optional<Message> read(const nlohmann::json& body);
  static void deliver(Tab& tab, const PageReport& report);
};

}  // namespace tolva
