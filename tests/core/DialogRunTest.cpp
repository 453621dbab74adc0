/*
 * Follows one DialogRun through a page's successive dialogs. Each next(page) says how to show the
 * dialog, and answered(stop) then records whether the person stopped the page, which later next
 * calls obey.
 */
#include <gtest/gtest.h>

#include "core/DialogRun.h"

using tolva::DialogRun;
using Show = DialogRun::Show;

TEST(DialogRun, FromTheSecondDialogThePersonMayStopThePage) {
  DialogRun run;
  EXPECT_EQ(run.next("http://a.test/"), Show::plain);
  run.answered(false);
  EXPECT_EQ(run.next("http://a.test/"), Show::offerStop);
  run.answered(false);
  EXPECT_EQ(run.next("http://a.test/"), Show::offerStop) << "declining the offer keeps it offered";
  run.answered(true);
  EXPECT_EQ(run.next("http://a.test/"), Show::suppressed);
  EXPECT_EQ(run.next("http://a.test/"), Show::suppressed) << "stopped stays stopped on the same page";
}

// The first page has been stopped by now, so this shows that both the stop and the dialog count
// are dropped.
TEST(DialogRun, AnotherPageStartsAfresh) {
  DialogRun run;
  run.next("http://a.test/");
  run.next("http://a.test/");
  run.answered(true);
  EXPECT_EQ(run.next("http://b.test/"), Show::plain);
  EXPECT_EQ(run.next("http://b.test/"), Show::offerStop);
}

TEST(DialogRun, AFirstDialogAnsweredWithStopStillStops) {
  DialogRun run;
  EXPECT_EQ(run.next("http://a.test/"), Show::plain);
  run.answered(true);
  EXPECT_EQ(run.next("http://a.test/"), Show::suppressed);
}
