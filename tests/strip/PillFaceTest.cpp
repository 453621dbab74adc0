/*
 * Checks the pure layout rules of a tab's pill and of dragging it, with plain numbers and no
 * widgets. PillFace::of turns one Input into a face, whose kind, width and marks are compared, and
 * tileLetter picks the letter of a tile without an icon. DragReorder is tested first through its
 * static arithmetic and then as a live drag over a fake list of five.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "strip/DragReorder.h"
#include "strip/PillFace.h"

using namespace tolva;
using Kind = PillFace::Kind;

// An edited pill grows to 340 or to the room it has, whichever is less: 500 of room gives 340, 200
// gives 200. Editing also outranks both the pinned face and the compact one.
TEST(PillFace, FacesAtTheWidthBoundary) {
  struct Case {
    const char* what;
    PillFace::Input in;
    Kind kind;
    double width;
    bool tooltip;
  };
  auto base = [](double width) {
    PillFace::Input in;
    in.width = width;
    in.title = "Example";
    return in;
  };
  PillFace::Input pinned = base(120), editedPin = base(120), narrowEdit = base(50);
  pinned.pinned = true;
  editedPin.pinned = editedPin.editing = true;
  editedPin.room = 500;
  narrowEdit.editing = true;
  narrowEdit.room = 200;
  const Case cases[] = {
      {"just under 80 is compact", base(79.9), Kind::compact, 79.9, true},
      {"80 is wide", base(80), Kind::wide, 80, false},
      {"pinned", pinned, Kind::pinned, 30, true},
      {"an edited pinned tab is wide and grows", editedPin, Kind::wide, 340, false},
      {"an edited narrow tab is wide within the room", narrowEdit, Kind::wide, 200, false},
  };
  for (const auto& c : cases) {
    auto f = PillFace::of(c.in);
    EXPECT_EQ(f.kind, c.kind) << c.what;
    EXPECT_DOUBLE_EQ(f.width, c.width) << c.what;
    // Only the presence of a tooltip is compared; the compact and pinned faces have one, the wide
    // face does not.
    EXPECT_EQ(!f.tooltip.empty(), c.tooltip) << c.what;
  }
}

TEST(PillFace, SlotsAndMarks) {
  PillFace::Input in;
  in.width = 120;
  in.muted = true;
  auto away = PillFace::of(in);
  EXPECT_TRUE(away.showsSpeaker);
  EXPECT_EQ(away.closeSlot, 0);  // the speaker sits at the edge
  in.hovering = true;
  EXPECT_EQ(PillFace::of(in).closeSlot, 15);
  // The input is still muted and hovered here, so loading alone hides the speaker.
  in.loading = true;  // no sound button while loading
  EXPECT_FALSE(PillFace::of(in).showsSpeaker);
  in = {};
  in.editing = true;
  auto edited = PillFace::of(in);
  EXPECT_EQ(edited.closeSlot, 0);
  EXPECT_FALSE(edited.closeTaps);
  in = {};
  in.blank = true;
  EXPECT_FALSE(PillFace::of(in).mark);  // a blank tab's wide face has no tile
  // The default width gave the wide face above; 50 is under the limit of 80 and gives the compact
  // one.
  in.width = 50;
  EXPECT_TRUE(PillFace::of(in).mark);   // the compact face always has one
  in = {};
  in.pinned = true;
  in.hasIcon = true;
  in.icons = false;
  EXPECT_FALSE(PillFace::of(in).mark);  // letters win over the icon
  in = {};
  in.live = true;
  in.showsReading = true;
  EXPECT_TRUE(PillFace::of(in).readingBar);
  in.pinned = true;
  EXPECT_FALSE(PillFace::of(in).readingBar);
}

// A tile without an icon takes its letter from the page's title, else from the site's name; an address's
// digits never stand for a tab.
TEST(PillFace, TileLetters) {
  struct Case {
    std::string title;
    std::optional<std::string> host;
    std::string letter;
  };
  const std::vector<Case> cases{
      {"Apples and pears", std::string("127.0.0.1"), "A"},
      {"  «quoted» title", std::string("127.0.0.1"), "Q"},
      {"2048 — the game", std::string("example.org"), "T"},
      {"юла", std::string("example.org"), "Ю"},
      {"", std::string("www.example.org"), "E"},
      {"", std::string("9gag.com"), "G"},
      {"", std::string("127.0.0.1"), "\u2022"},
      {"", std::string("::1"), "\u2022"},
      {"12345", std::string("10.0.0.2"), "\u2022"},
      {"", std::string("www."), "\u2022"},
      {"", std::nullopt, "\u2022"},
  };
  for (const auto& c : cases) EXPECT_EQ(PillFace::tileLetter(c.title, c.host), c.letter) << c.title;
}

TEST(DragReorder, TargetsFollowHalfSteps) {
  struct Case {
    int from;
    double travel;
    int target;
  };
  // Unpinned pills 100 wide: a step of 102 among five items.
  const Case cases[] = {{2, 50, 2}, {2, 52, 3}, {2, -52, 1}, {0, -500, 0}, {4, 900, 4}, {2, 0, 2}};
  // Travel is rounded to whole steps and kept within the list: half of 102 is 51, so 50 stays and
  // 52 moves one on, while 900 from slot 4 stops at 4.
  for (const auto& c : cases) EXPECT_EQ(DragReorder::target(c.from, c.travel, 102, 5), c.target) << c.travel;
  // What is left to draw once the list has moved the pill: 52 travelled less one step of 102, from
  // slot 2 to 3.
  EXPECT_DOUBLE_EQ(DragReorder::offset(52, 102, 3, 2), -50);

  int index = 2;
  std::vector<int> moves;
  DragReorder carried({[&] { return index; }, [] { return 5; }, [] { return 102.0; }, false, [&](int to) {
                     moves.push_back(to);
                     // Plays the list's part: the next change asks for the index again and must
                     // find the pill where it was moved.
                     index = to;
                   }});
  carried.changed(4, 0);  // under the threshold: no drag
  EXPECT_FALSE(carried.held());
  carried.changed(52, 0);
  // Travel counts from the start of the drag, not from the last change: 160 is about 1.57 steps,
  // rounded to 2, so slot 2 leads to 4. For the same reason 0 leads back to 2.
  carried.changed(160, 0);
  carried.changed(0, 0);  // back to where it began
  carried.ended();
  EXPECT_EQ(moves, (std::vector<int>{3, 4, 2}));
  EXPECT_FALSE(carried.held());
}
