#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include <functional>

#include "TempDir.h"
#include "TestLoop.h"
#include "core/ManualClock.h"
#include "panels/HistoryPanel.h"
#include "places/Favicons.h"

using namespace tolva;

namespace {

std::vector<std::string> labels(Gtk::Widget& root) {
  std::vector<std::string> out;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_visible()) out.push_back(l->get_text());
    for (auto* child = w.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
  };
  walk(root);
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

TEST(HistoryPanelView, ShowsDaysCountsAndTheClearChoices) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "needs a display";
  Gtk::init_gtkmm_internals();
  test::TempDir dir;
  ManualClock clock{static_cast<double>(g_get_real_time()) / 1e6};
  History history{dir / "history.json", clock};
  Favicons icons{dir / "icons", clock};
  history.record("https://u.example/one", "First page");
  history.record("https://u.example/two", "");
  bool cleared = false;
  HistoryPanel panel(history, icons, {.clearHistory = [&] { history.clear(); cleared = true; }});
  auto shown = labels(panel);
  EXPECT_TRUE(has(shown, "Today"));
  EXPECT_TRUE(has(shown, "First page"));
  EXPECT_TRUE(has(shown, "u.example/two"));  // an untitled entry shows its key as its title
  EXPECT_TRUE(has(shown, "2 pages"));

  panel.list().setClearing(true);
  shown = labels(panel);
  EXPECT_TRUE(has(shown, "Cookies and sign-ins"));
  EXPECT_FALSE(has(shown, "2 pages"));
  panel.list().clearHistory([&] { history.clear(); cleared = true; });
  shown = labels(panel);
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(has(shown, "Nothing yet."));
  EXPECT_TRUE(has(shown, "0 pages"));
}
