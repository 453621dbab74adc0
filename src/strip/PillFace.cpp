/*
 * Gets a tile's letter from Mark, whose header stays out of PillFace.h.
 */
#include "strip/PillFace.h"

#include "places/Mark.h"

namespace tolva {

std::string PillFace::tileLetter(const std::string& title, const std::optional<std::string>& host) {
  return Mark::siteLetter(title, host);
}

}  // namespace tolva
