#pragma once
#include <cstddef>
#include <optional>

namespace tolva {

// Every web process opens a connection of its own to the display server, which takes a few hundred
// clients at most. A process that cannot connect ends as it starts, and the engine then ends the whole
// program; so before a page loads, the display is asked whether it takes one more client. It is asked
// over the window's own connection: a connection opened to ask would cost every load a whole X
// handshake and, on a crowded display, take the very slot it asks about.
class DisplaySlots {
 public:
  // Connections kept free beside the new page's: what the program itself may open meanwhile.
  static constexpr std::size_t spare = 1;

  // False only when the display is an X server with no room for another client now.
  static bool roomForOneMore();

  // The most clients an X server takes, from the resource-id mask it gave our connection: it keeps
  // 29 bits for a client's ids and its number, so a mask of n bits leaves room for 2^(29 − n) clients.
  // None when the mask says nothing sensible.
  static std::optional<std::size_t> limitFor(unsigned long resourceMask);
  // Whether a display with `clients` connected of at most `limit` takes a page's process and the spare.
  static bool room(std::size_t clients, std::size_t limit) { return clients + 1 + spare <= limit; }
};

}  // namespace tolva
