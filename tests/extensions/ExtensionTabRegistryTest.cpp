/*
 * Reports windows and tabs to the registry as a browser would and checks the ids it gives out, the
 * lookups it answers and the signals it sends. A recorder turns the signals into lines of text, so
 * one comparison at the end of a test covers their content, their order and the absence of extra
 * ones. Windows are reported before their tabs and closed after them. The fake windows and tabs
 * stay owned by the test, and the registry refers to them by address.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeExtensionTabs.h"
#include "extensions/engine/ExtensionTabRegistry.h"

namespace tolva {
namespace {

using test::FakeExtensionTab;
using test::FakeExtensionWindow;

// Every signal of the registry, written down as one line each, in the order sent.
struct Heard {
  std::vector<std::string> lines;
  // The handlers hold the addresses of this object and of the registry, so it must not be copied
  // or moved while the registry can still send signals. Declare it after the registry.
  explicit Heard(ExtensionTabRegistry& registry) {
    // Looks the id up inside the handler, so the registry must have numbered the window before it
    // sends the signal. The same holds for opened tabs.
    registry.windowOpened().connect([this, &registry](ExtensionWindow& w) {
      lines.push_back("window opened " + std::to_string(*registry.idOf(w)));
    });
    registry.windowClosed().connect([this](int id) { lines.push_back("window closed " + std::to_string(id)); });
    registry.focusChanged().connect([this](int id) { lines.push_back("focus " + std::to_string(id)); });
    registry.tabOpened().connect([this, &registry](ExtensionTab& t) {
      lines.push_back("opened " + std::to_string(*registry.idOf(t)));
    });
    // Takes both ids from the signal instead of asking the registry, where a closed tab has no id
    // any more.
    registry.tabClosed().connect([this](ExtensionTab&, int id, int windowId, bool closing) {
      lines.push_back("closed " + std::to_string(id) + " in " + std::to_string(windowId) + (closing ? " window closing" : ""));
    });
    registry.tabMoved().connect([this, &registry](ExtensionTab& t, std::size_t from, int oldWindow) {
      lines.push_back("moved " + std::to_string(*registry.idOf(t)) + " from " + std::to_string(from) + " of " +
                      std::to_string(oldWindow));
    });
    // The previous tab may be null, and then the line has no "after" part.
    registry.tabActivated().connect([this, &registry](ExtensionTab& t, ExtensionTab* previous) {
      lines.push_back("activated " + std::to_string(*registry.idOf(t)) +
                      (previous ? " after " + std::to_string(*registry.idOf(*previous)) : ""));
    });
    // The changes are flags joined in one number and are written down as that number.
    registry.tabChanged().connect([this, &registry](ExtensionTab& t, unsigned changes) {
      lines.push_back("changed " + std::to_string(*registry.idOf(t)) + " " + std::to_string(changes));
    });
  }
};

TEST(ExtensionTabRegistry, IdsLastForATabsLifeAndAreNeverReused) {
  ExtensionTabRegistry registry;
  Heard heard(registry);
  FakeExtensionWindow window;
  std::unique_ptr<FakeExtensionTab> a, b;
  window.add(a, "https://a.test/");
  window.add(b, "https://b.test/");

  registry.didOpenWindow(window);
  registry.didOpenTab(*a);
  registry.didOpenTab(*b);
  registry.didOpenTab(*a);  // told twice: still one id
  // Windows and tabs are numbered separately, so the window and the first tab can both be 1.
  EXPECT_EQ(registry.idOf(window), 1);
  EXPECT_EQ(registry.idOf(*a), 1);
  EXPECT_EQ(registry.idOf(*b), 2);
  EXPECT_EQ(registry.tab(2), b.get());
  EXPECT_EQ(registry.window(1), &window);

  registry.didCloseTab(*a, false);
  // Closing forgets the id in both directions, from tab to id and from id to tab.
  EXPECT_EQ(registry.idOf(*a), std::nullopt);
  EXPECT_EQ(registry.tab(1), nullptr);
  // The same tab object coming back is a new tab to extensions.
  registry.didOpenTab(*a);
  EXPECT_EQ(registry.idOf(*a), 3);
  // The old number stays dead even though the same object is open again, so an extension holding
  // on to 1 cannot reach the new tab by mistake.
  EXPECT_EQ(registry.tab(1), nullptr);

  registry.didCloseTab(*a, true);
  registry.didCloseTab(*b, true);
  registry.didCloseWindow(window);
  EXPECT_EQ(registry.window(1), nullptr);
  EXPECT_EQ(registry.idOf(window), std::nullopt);

  // The second report of a leaves no line, and its return appears as "opened 3".
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"window opened 1", "opened 1", "opened 2", "closed 1 in 1",
                                                   "opened 3", "closed 3 in 1 window closing",
                                                   "closed 2 in 1 window closing", "window closed 1"}));
}

// What the browser may say about tabs it never reported open is dropped, so no event names a tab
// extensions cannot look up.
TEST(ExtensionTabRegistry, NotesAboutUnreportedTabsAreDropped) {
  ExtensionTabRegistry registry;
  Heard heard(registry);
  FakeExtensionWindow window, other;
  std::unique_ptr<FakeExtensionTab> known, stranger;
  window.add(known);
  window.add(stranger);
  registry.didOpenWindow(window);
  registry.didOpenTab(*known);
  // The stranger sits in a reported window but was never reported itself, and that is enough for
  // its notes to be dropped. The other window was never reported either, so focusing or closing it
  // sends nothing.
  registry.didCloseTab(*stranger, false);
  registry.didMoveTab(*stranger, 0, window);
  registry.didActivateTab(*stranger, known.get());
  registry.didChangeTabProperties(*stranger, ExtensionTabTitle);
  registry.didFocusWindow(&other);
  registry.didCloseWindow(other);
  // A previous tab that is not known is no previous tab; no change is no change.
  registry.didActivateTab(*known, stranger.get());
  registry.didChangeTabProperties(*known, 0);
  // Two flags in one call make one signal; together they read 384 in the expected lines.
  registry.didChangeTabProperties(*known, ExtensionTabTitle | ExtensionTabURL);
  // The tab is known but the window it came from is not, so the move is still sent, with -1 as the
  // old window.
  registry.didMoveTab(*known, 1, other);
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"window opened 1", "opened 1", "activated 1", "changed 1 384",
                                                   "moved 1 from 1 of -1"}));
}

TEST(ExtensionTabRegistry, TheActiveTabIsTheFocusedOrLastFocusedWindows) {
  ExtensionTabRegistry registry;
  Heard heard(registry);
  FakeExtensionWindow first, second;
  std::unique_ptr<FakeExtensionTab> a, b, c;
  first.add(a);
  second.add(b);
  second.add(c);
  // Makes the second tab of this window the active one, so finding c below shows that the window's
  // own choice is used and not its first tab.
  second.active = c.get();
  // With nothing reported yet both lookups give null, so callers have to allow for that.
  EXPECT_EQ(registry.activeTab(), nullptr);
  EXPECT_EQ(registry.lastFocusedWindow(), nullptr);

  registry.didOpenWindow(first);
  registry.didOpenWindow(second);
  for (auto* t : {a.get(), b.get(), c.get()}) registry.didOpenTab(*t);
  // Never focused yet: the first window opened counts as the last focused.
  EXPECT_EQ(registry.lastFocusedWindow(), &first);
  EXPECT_EQ(registry.activeTab(), a.get());

  registry.didFocusWindow(&second);
  EXPECT_EQ(registry.focusedWindow(), &second);
  EXPECT_EQ(registry.activeTab(), c.get());
  // Null means that no window of the browser has the focus; it is sent as -1. The last focused
  // window is remembered, so there is still an active tab.
  registry.didFocusWindow(nullptr);
  EXPECT_EQ(registry.focusedWindow(), nullptr);
  EXPECT_EQ(registry.lastFocusedWindow(), &second);
  EXPECT_EQ(registry.activeTab(), c.get());
  registry.didFocusWindow(nullptr);  // no change, no event

  registry.didCloseTab(*b, true);
  registry.didCloseTab(*c, true);
  registry.didCloseWindow(second);
  // Once the remembered window closes, the lookup falls back to the window still open. The lines
  // below show that this sends no focus signal.
  EXPECT_EQ(registry.lastFocusedWindow(), &first);
  EXPECT_EQ(registry.activeTab(), a.get());
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"window opened 1", "window opened 2", "opened 1", "opened 2",
                                                   "opened 3", "focus 2", "focus -1", "closed 2 in 2 window closing",
                                                   "closed 3 in 2 window closing", "window closed 2"}));
}

TEST(ExtensionTabRegistry, SenderTabDescribesTheTabOfTheView) {
  ExtensionTabRegistry registry;
  FakeExtensionWindow window;
  std::unique_ptr<FakeExtensionTab> a, b;
  window.add(a, "https://a.test/one");
  window.add(b, "https://b.test/two");
  // The address of a local variable serves as a view that is unique and needs no real web view.
  auto* view = reinterpret_cast<WebKitWebView*>(&b);  // never dereferenced: only compared
  b->view = view;
  b->pageTitle = "Two";
  b->pin = true;
  b->complete = false;
  registry.didOpenWindow(window);
  registry.didOpenTab(*a);
  registry.didOpenTab(*b);

  // Tab a was given no view in this test, and a null view must not be matched to it.
  EXPECT_EQ(registry.tabOf(nullptr), std::nullopt);
  EXPECT_EQ(registry.tabOf(reinterpret_cast<WebKitWebView*>(&a)), std::nullopt);
  auto tab = registry.tabOf(view);
  ASSERT_TRUE(tab);
  EXPECT_EQ((*tab)["id"], 2);
  // Positions count from 0 within the window, so the second tab has index 1, while ids start at 1.
  EXPECT_EQ((*tab)["index"], 1);
  EXPECT_EQ((*tab)["windowId"], 1);
  EXPECT_EQ((*tab)["url"], "https://b.test/two");
  EXPECT_EQ((*tab)["title"], "Two");
  EXPECT_EQ((*tab)["pinned"], true);
  EXPECT_EQ((*tab)["active"], false);
  // Follows from complete being false above.
  EXPECT_EQ((*tab)["status"], "loading");
  EXPECT_EQ((*tab)["width"], 800);

  // Once closed, the view has no tab for extensions.
  registry.didCloseTab(*b, false);
  // The tab object still holds the view, so the answer has to come from the registry's list of
  // open tabs.
  EXPECT_EQ(registry.tabOf(view), std::nullopt);

  // A window whose position is unknown gives its size only.
  auto described = registry.describe(window);
  EXPECT_EQ(described["width"], 1024);
  EXPECT_FALSE(described.contains("left"));
  window.windowFrame = ExtensionWindowFrame{10, 20, 300, 200, true};
  window.windowState = ExtensionWindowState::Maximized;
  // The description is a snapshot, so it is asked for again after the frame and state have
  // changed.
  described = registry.describe(window);
  EXPECT_EQ(described["left"], 10);
  EXPECT_EQ(described["top"], 20);
  EXPECT_EQ(described["state"], "maximized");
}

}  // namespace
}  // namespace tolva
