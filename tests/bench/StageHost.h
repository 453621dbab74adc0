#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHost.h"

typedef struct _GtkWidget GtkWidget;

namespace tolva::test {

// A small browser stand-in for the harness: tabs with real web views, a main window with a header
// bar (window buttons) and a stack that shows the active tab, and the panel flags as plain values.
class StageHost : public BenchHost {
 public:
  StageHost();
  ~StageHost() override;

  // A tab of the user's (not a bench tab), optionally made active.
  std::string addUserTab(const std::string& url, bool activate);
  // Shows the main window.
  void showWindow();

  std::vector<std::string> tabs() const override;
  std::optional<TabState> tab(const std::string& id) const override;
  std::optional<std::string> activeTab() const override { return active_; }
  WebKitWebView* page(const std::string& id) override;
  WebKitWebView* builtPage(const std::string& id) const override;
  std::string openBenchTab(const std::string& url) override;
  void go(const std::string& id, const std::string& url) override;
  void close(const std::string& id) override;
  void select(const std::string& id) override;
  void sleep(const std::string& id, std::function<void(const std::string&)> then) override;
  GtkWindow* mainWindow() const override { return window_; }
  std::optional<bool> flag(Flag which) const override;
  void setFlag(Flag which, bool value) override;
  std::string look() const override { return look_; }
  void setLook(const std::string& look) override { look_ = look; }

  int closed = 0;

 private:
  struct Item {
    std::string id;
    std::string address;
    bool bench = false;
    bool loading = false;  // from the start of a load until it finishes or fails
    WebKitWebView* view = nullptr;  // referenced
    std::optional<std::string> failure;
    std::optional<long> failureCode;
  };
  Item* find(const std::string& id);
  const Item* find(const std::string& id) const;
  void build(Item& item);
  void show(Item& item);

  std::vector<std::unique_ptr<Item>> items_;
  std::optional<std::string> active_;
  std::map<Flag, bool> flags_;
  std::string look_ = "system";
  GtkWindow* window_ = nullptr;
  GtkWidget* stage_ = nullptr;
};

}  // namespace tolva::test
