/*
 * Turns the messages that a page's element picker posts into calls on the tab's picker listener. A
 * report first passes the gate in deliver, then read gives its JSON body a typed meaning, and the
 * kind chosen there picks the listener call. Nothing is kept between reports.
 */
#include "pages/VeilRelay.h"

#include <nlohmann/json.hpp>

#include "pages/ElementPickerListener.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

// The pointer reaches into `body`, so it holds only as long as `body` does. Null means the key is
// absent; a key set to JSON null still gives a pointer, which the callers' type checks then turn
// down.
const nlohmann::json* member(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

}  // namespace

std::optional<VeilRelay::Message> VeilRelay::read(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  // The order ranks the keys: a body with both a trouble text and a selector is a trouble, and
  // `off` counts only when it is true.
  if (auto* trouble = member(body, "trouble"); trouble && trouble->is_string())
    return Message{Message::Kind::trouble, "", "", "", trouble->get<std::string>()};
  if (auto* off = member(body, "off"); off && off->is_boolean() && off->get<bool>())
    return Message{Message::Kind::end, "", "", "", ""};
  auto* selector = member(body, "selector");
  if (!selector || !selector->is_string()) return std::nullopt;
  // The label starts as the selector, so {"selector": "#ad"} gives label "#ad" and an empty note.
  Message pick{Message::Kind::pick, selector->get<std::string>(), selector->get<std::string>(), "", ""};
  if (auto* label = member(body, "label"); label && label->is_string()) pick.label = label->get<std::string>();
  if (auto* note = member(body, "note"); note && note->is_string()) pick.note = note->get<std::string>();
  return pick;
}

void VeilRelay::deliver(Tab& tab, const PageReport& report) {
  if (report.handler != "brennoVeil" || report.world != PageSetup::world || !report.mainFrame) return;
  auto message = read(report.body);
  if (!message) return;
  switch (message->kind) {
    case Message::Kind::trouble:
      if (auto* picker = tab.elementPicker()) picker->pickFailed(tab, message->trouble);
      break;
    case Message::Kind::end:
      if (auto* picker = tab.elementPicker()) picker->pickEnded(tab);
      break;
    case Message::Kind::pick:
      if (auto* picker = tab.elementPicker()) picker->picked(tab, message->selector, message->label, message->note);
      break;
  }
}

}  // namespace tolva
