#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Published.h"

namespace tolva {

class Tab;

// The current space's tab list: the tabs in strip order (the pinned group first), which one is active,
// the tabs closed lately and the state of a tab edited in place. Its operations need nothing but the list;
// what a change means for pages, sessions and the rest of the window the owner hears through Delegate.
// The strip, the sidebar and the navigation buttons observe it.
class TabListModel {
 public:
  using TabList = std::vector<std::shared_ptr<Tab>>;

  // A recently closed tab. `id` is a new identity, not the closed tab's.
  struct ClosedTab {
    std::string id;
    std::string url;
    std::string title;
    int index = 0;
    std::vector<std::uint8_t> history;  // the page's back/forward state when it closed
    friend bool operator==(const ClosedTab&, const ClosedTab&) = default;
  };

  // What the owner does around the list's own changes; every call comes from an operation of the model.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // A select is under way; `changes` says the active tab is about to become `tab`.
    virtual void selecting(Tab& tab, bool changes) = 0;
    // `tab` became the active tab through a select.
    virtual void selected(Tab& tab) = 0;
    // `activeID` was assigned, by whomever; `previous` is the value it had.
    virtual void activeChanged(const std::optional<std::string>& previous) = 0;
    // The order, the pins or a pin label changed: the session should be written, at once or soon.
    virtual void sessionChanged(bool now) = 0;
  };

  static constexpr std::size_t closedLimit = 12;

  TabListModel();  // no owner: a list on its own, as tests use it
  explicit TabListModel(Delegate& delegate);
  TabListModel(const TabListModel&) = delete;
  TabListModel& operator=(const TabListModel&) = delete;

  // ---- Observable state --------------------------------------------------------------------------------
  Published<TabList> tabs;                           // strip order, pinned group first
  Published<std::optional<std::string>> activeID;
  Published<std::vector<ClosedTab>> closedTabs;      // oldest first, newest last, at most closedLimit
  Published<std::optional<std::string>> editingPin;  // pinned tab whose label is being edited
  Published<std::optional<std::string>> editingTab;  // tab whose address or name is edited in place
  Published<std::string> tabDraft;
  Published<bool> renamingTab{false};

  // ---- Derived -----------------------------------------------------------------------------------------
  Tab* current() const;
  int pinned() const;
  std::shared_ptr<Tab> tabWithID(const std::string& id) const;
  int indexOf(const Tab& tab) const;  // -1 when not in tabs
  // Where a tab opened from the active one goes: right after it, never inside the pinned group.
  int insertionIndex() const;
  bool isActive(const Tab& tab) const;

  // ---- Operations --------------------------------------------------------------------------------------
  // Appends a tab; it becomes the active one when there is none.
  void insert(std::shared_ptr<Tab> tab);
  // Ends any tab edit and makes `tab` the active one.
  void select(Tab& tab);
  void selectTab(int index);  // an index out of the list does nothing
  void cycleTabs(int step);   // wraps around at both ends
  // Moves a tab to a position on its own side of the pinned boundary; anything else does nothing.
  void move(Tab& tab, int to);
  // Pins a tab with a label from its host, at the end of the pinned group.
  void pin(Tab& tab);
  // Unpins a tab to the start of the unpinned tabs.
  void unpin(Tab& tab);

  // Remembers a closed tab at its former index; private tabs and tabs with no address are not kept.
  void rememberClosed(const Tab& tab, int index);
  // The closed tab at a line of a menu that lists them newest first.
  std::optional<ClosedTab> closed(int newestFirst) const;
  // Takes a closed tab out of the list.
  std::optional<ClosedTab> takeClosed(const std::string& id);

  // Editing in place.
  void renameTab(Tab& tab);
  void endTabEdit();
  void editPin(Tab& tab);  // only a pinned tab
  void endPinEdit();

  // Moves the item at `from` to `to` (clamped to the end).
  static void place(TabList& list, std::size_t from, std::size_t to);

 private:
  Delegate* delegate_ = nullptr;
  // The tabs by id, made again on the first lookup after the list changed: with thousands of tabs a
  // lookup per tab (every pill asks) would otherwise go through the whole list each time.
  mutable std::unordered_map<std::string, std::shared_ptr<Tab>> byID_;
  mutable bool indexed_ = false;
  void saveSession(bool now);
};

}  // namespace tolva
