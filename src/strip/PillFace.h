#pragma once
#include <algorithm>
#include <optional>
#include <string>

namespace tolva {

// What a tab's pill in the strip draws, decided from the tab's state alone: which face, how wide, and
// which markers and slots show.
struct PillFace {
  enum class Kind { pinned, compact, wide };

  struct Input {
    bool editing = false;       // the tab's address or name is edited in place
    bool pinned = false;        // it has a pin label
    bool loading = false, noisy = false, muted = false;
    bool hovering = false, live = false;
    bool icons = true;          // glyph setting: icons, else letters
    bool hasIcon = false, blank = false;
    bool showsReading = false;
    double width = 186;         // the strip's unpinned pill width
    double room = 340;          // strip width − 112
    std::string title;          // Tab::shownTitle
  };

  Kind kind = Kind::wide;
  double width = 0;
  bool showsSpeaker = false;
  bool mark = false;            // a site tile (icon or letter) before the title / as the face
  double closeSlot = 0;         // width of the close slot in the wide face
  bool closeTaps = false;       // the close area takes taps
  bool readingBar = false;
  std::string tooltip;

  static PillFace of(const Input& in) {
    PillFace f;
    bool pinnedLook = in.pinned && !in.editing;
    bool compact = !in.editing && !in.pinned && in.width < 80;
    f.kind = pinnedLook ? Kind::pinned : compact ? Kind::compact : Kind::wide;
    f.showsSpeaker = !in.editing && !in.loading && (in.noisy || in.muted);
    f.width = in.editing ? std::min(in.room, 340.0) : in.pinned ? 30 : in.width;
    switch (f.kind) {
      case Kind::pinned: f.mark = in.icons && in.hasIcon; break;
      case Kind::compact: f.mark = !in.loading; break;
      case Kind::wide: f.mark = !in.editing && in.icons && !in.blank; break;
    }
    if (f.kind == Kind::wide) {
      f.closeSlot = !in.editing && (!f.showsSpeaker || in.hovering) ? 15 : 0;
      f.closeTaps = !in.editing;
    }
    f.readingBar = in.live && f.kind == Kind::wide && in.showsReading;
    if (f.kind != Kind::wide) f.tooltip = in.title;
    return f;
  }

  // The letter a tab's tile shows without an icon: the first letter of the page's title (or the name the
  // tab was given), else of the site's name with every "www." removed, upper-cased; never a digit of an
  // address, so tabs of one site at "127.0.0.1" still tell apart by their titles; "•" when neither has one.
  static std::string tileLetter(const std::string& title, const std::optional<std::string>& host);
};

}  // namespace tolva
