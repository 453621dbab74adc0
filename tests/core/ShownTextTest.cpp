#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DownloadName.h"
#include "core/ShownText.h"

using namespace tolva;

// Titles from outside read as the characters they hold, in their order: no override turns a name around,
// and a NUL hides nothing after it.
TEST(ShownText, TitlesCannotPoseAsSomethingElse) {
  struct Case {
    std::string given, shown;
  };
  const std::vector<Case> cases{
      {"abc\u202Egnp.exe", "abcgnp.exe"},
      {"\u202Dforced\u202C left", "forced left"},
      {"\u2066isolated\u2069 \u2067rtl\u2069 \u2068first\u2069", "isolated rtl first"},
      {"\u202A\u202B\u202E", ""},
      {std::string("report\0.exe", 11), "report\uFFFD.exe"},
      {"bell\a and \x1b[31mred", "bell\uFFFD and \uFFFD[31mred"},
      {"two\nlines\tand a tab", "two lines and a tab"},
      {"stray \xff byte", "stray \uFFFD byte"},
      {"c1 \u0085 next line", "c1 \uFFFD next line"},
      // right-to-left scripts and the marks that order neutral signs among them stay as they are
      {"שלום עולם", "שלום עולם"},
      {"السعر\u200F: 5", "السعر\u200F: 5"},
      {"Plain «title» — ok", "Plain «title» — ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText::plain(c.given), c.shown) << c.given;
}

// A file name a server suggests keeps no override either: the file on disk is named as it reads.
TEST(ShownText, DownloadNamesDropOverrides) {
  EXPECT_EQ(DownloadName::safe("abc\u202Egnp.exe"), "abcgnp.exe");
  EXPECT_EQ(DownloadName::safe("\u2067photo\u2069.jpg"), "photo.jpg");
  EXPECT_EQ(DownloadName::safe("כתובת.pdf"), "כתובת.pdf");
}
