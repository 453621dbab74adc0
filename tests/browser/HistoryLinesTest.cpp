#include <gtest/gtest.h>

#include "browser/MenuCommands.h"

using namespace tolva;
using Line = MenuCommands::PageLine;

// Visited lines keep the history's order, at most eight, under the title or else the history key.
TEST(HistoryLines, VisitedLinesTakeTheTitleOrTheKey) {
  std::vector<History::Trace> recent;
  for (int i = 0; i < 10; ++i)
    recent.push_back({"a.test/" + std::to_string(i), i == 1 ? "" : "Page " + std::to_string(i),
                      "https://a.test/" + std::to_string(i), 100.0 - i, 1});
  const auto lines = MenuCommands::visitedLines(recent);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], (Line{"Page 0", "https://a.test/0"}));
  EXPECT_EQ(lines[1], (Line{"a.test/1", "https://a.test/1"}));
  EXPECT_EQ(lines[7].title, "Page 7");
  EXPECT_TRUE(MenuCommands::visitedLines({}).empty());
}

// Closed lines are newest first (the list keeps them oldest first), at most ten, under the title or else
// the address's short title.
TEST(HistoryLines, ClosedLinesAreNewestFirst) {
  std::vector<TabListModel::ClosedTab> closed;
  for (int i = 0; i < 12; ++i)
    closed.push_back({"t" + std::to_string(i), "https://www.b.test/" + std::to_string(i),
                      i == 11 ? "" : "Tab " + std::to_string(i), i, {}});
  const auto lines = MenuCommands::closedLines(closed);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].url, "https://www.b.test/11");
  EXPECT_FALSE(lines[0].title.empty());
  EXPECT_NE(lines[0].title, "https://www.b.test/11");
  EXPECT_EQ(lines[1].title, "Tab 10");
  EXPECT_EQ(lines[9].title, "Tab 2");
}

// A line's icon is the one of its page's host, lower-cased; an address without a host has none.
TEST(HistoryLines, IconKeyIsTheLowerCasedHost) {
  EXPECT_EQ(MenuCommands::iconKey("https://News.Example.ORG/a?b"), "news.example.org");
  EXPECT_EQ(MenuCommands::iconKey("file:///home/a.html"), std::nullopt);
  EXPECT_EQ(MenuCommands::iconKey("about:blank"), std::nullopt);
}
