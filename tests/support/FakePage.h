#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/Page.h"
#include "pages/Tab.h"

namespace tolva::test {

// A page without an engine: loads are recorded and "commit" at once, so tab rules run without a window.
class FakePage : public Page {
 public:
  struct Log {
    int built = 0;
    int destroyed = 0;
    std::vector<std::string> loads;
    int restores = 0;
    std::vector<std::string> steps;  // "back", "forward"
    bool muted = false;              // what the last page was last told
    std::vector<std::string> inspector;  // "show" and "close" in the order asked
  };

  explicit FakePage(std::shared_ptr<Log> log) : log_(std::move(log)) { ++log_->built; }
  ~FakePage() override { ++log_->destroyed; }

  void load(const std::string& url) override {
    log_->loads.push_back(url);
    started_ = true;
    url_ = url;
    urlChanged.emit();
  }
  void reload() override { log_->loads.push_back("reload:" + url_); }
  bool started() const override { return started_; }
  void stop() override {}
  void goBack() override { log_->steps.push_back("back"); }
  void goForward() override { log_->steps.push_back("forward"); }
  std::string url() const override { return url_; }
  std::string title() const override { return title_; }
  double progress() const override { return 1.0; }
  bool loading() const override { return false; }
  bool canGoBack() const override { return false; }
  bool canGoForward() const override { return false; }
  double zoom() const override { return zoom_; }
  void setZoom(double zoom) override { zoom_ = zoom; }
  void setMuted(bool muted) override { log_->muted = muted; }
  bool inspectorShown() const override { return inspectorShown_; }
  void showInspector() override {
    log_->inspector.push_back("show");
    inspectorShown_ = true;
    inspectorChanged.emit();
  }
  void closeInspector() override {
    log_->inspector.push_back("close");
    inspectorShown_ = false;
    inspectorChanged.emit();
  }
  std::vector<std::uint8_t> interactionState() const override { return state_; }
  void restoreInteractionState(const std::vector<std::uint8_t>& s) override {
    ++log_->restores;
    started_ = true;
    state_ = s;
  }

  void setTitle(const std::string& t) {
    title_ = t;
    titleChanged.emit();
  }
  void setUrlQuietly(const std::string& u) { url_ = u; }
  std::optional<PageSecurity> security() const override { return security_; }
  std::vector<std::uint8_t> state_;
  std::optional<PageSecurity> security_;  // what the engine would tell of the page's TLS

 private:
  std::shared_ptr<Log> log_;
  std::string url_;
  std::string title_;
  double zoom_ = 1.0;
  bool inspectorShown_ = false;
  bool started_ = false;
};

// A page maker for Browser and Tab that builds FakePages sharing one log.
inline std::function<std::unique_ptr<Page>(Tab&)> fakePages(const std::shared_ptr<FakePage::Log>& log) {
  return [log](Tab&) { return std::make_unique<FakePage>(log); };
}

}  // namespace tolva::test
