#pragma once
#include <memory>
#include <optional>
#include <string>

#include "core/Published.h"

namespace tolva {

// One download in progress. The engine may report the end twice (a failure followed by a finish);
// only the first end counts, so a failed download is never recorded as finished.
class Download {
 public:
  enum class State { running, finished, failed };

  explicit Download(std::string url) : url_(std::move(url)) {}

  const std::string& url() const { return url_; }
  State state() const { return state_; }
  // The file claimed for it; none until the destination is chosen.
  std::optional<std::string> destination;
  std::string name;  // the name the toast uses (before numbering)

  Published<double> progress{0.0};

  // Each returns whether this is the download's end (false when it had ended already).
  bool fail();
  bool finish();

  std::shared_ptr<void> native;  // the engine's download object

 private:
  std::string url_;
  State state_ = State::running;
};

}  // namespace tolva
