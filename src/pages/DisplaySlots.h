#pragma once

namespace tolva {

// Every web process opens a connection of its own to the display server, which takes a few hundred
// clients at most. A process that cannot connect ends as it starts, and the engine then ends the whole
// program; so before a page is made, the display is asked whether it takes one more client.
class DisplaySlots {
 public:
  // False only when the display is an X server that refuses a new connection now.
  static bool roomForOneMore();
};

}  // namespace tolva
