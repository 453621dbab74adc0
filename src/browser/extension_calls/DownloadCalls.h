#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "extensions/ExtensionGrants.h"
#include "places/DownloadIds.h"

namespace tolva {

class Browser;
class Defaults;
class DesktopFiles;
class Download;
class Page;

// downloads.* for extensions: starts downloads through a tab's page, so they take the browser's one
// download path and land in its downloads list; lists that list's finished records under ids that never
// change; opens or shows a record's file. Running downloads are not shown to extensions.
class DownloadCalls : public BrowserCallGroup {
 public:
  static constexpr const char* noUrl = "No url to download";
  static constexpr const char* noPage = "No page to download through";
  static constexpr const char* badName = "Invalid filename";
  static constexpr const char* noGesture = "downloads.open needs a user gesture";
  static constexpr const char* runnable = "Tolva doesn't open programs, scripts or launchers for extensions";

  // Starts a download of the address through a built page; false when the page cannot start one.
  using StartThrough = std::function<bool(Page& page, const std::string& url)>;

  DownloadCalls(Defaults& defaults, DesktopFiles& files, StartThrough start);
  ~DownloadCalls() override;

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The file name an extension asked for: its last path component. None for no name; "" for a name
  // that may not be used ("..", ".", a trailing "/").
  static std::optional<std::string> askedName(const nlohmann::json& options);
  // Only web addresses, data and blobs are fetched for an extension; local files never.
  static bool downloadable(const std::string& url);
  // "2026-12-16T08:20:43Z" for seconds since 1970.
  static std::string isoTime(double seconds);

 private:
  void download(const BrowserCall& call, ExtensionReply reply);
  nlohmann::json search(Browser& browser);
  void openOrShow(const BrowserCall& call, ExtensionReply reply);
  void watch(Browser& browser);
  void adoptStarted(const std::vector<std::shared_ptr<Download>>& running);

  ExtensionGrants grants_;
  DesktopFiles& files_;
  StartThrough start_;
  DownloadIds ids_;
  Browser* watched_ = nullptr;
  sigc::connection runningWatch_;
  // Downloads asked for and not seen starting yet: address and reserved id.
  std::vector<std::pair<std::string, int>> asked_;
  // Started on request and not ended yet, each with its reserved id.
  std::vector<std::pair<std::weak_ptr<Download>, int>> started_;
};

}  // namespace tolva
