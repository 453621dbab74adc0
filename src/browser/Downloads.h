#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Published.h"

namespace tolva {

class Browser;
class Download;
class DownloadList;

// The downloads the pages start: where each is saved, the ones running, and the downloads list (the
// record of finished ones) they join when they end.
class Downloads {
 public:
  explicit Downloads(Browser& browser);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  Published<std::vector<std::shared_ptr<Download>>> downloading;  // in the order they started
  std::map<std::string, std::string> named;  // download URL → file name an extension asked for

  DownloadList& list();
  std::shared_ptr<Download> start(const std::string& url);
  void chooseDestination(Download& download, const std::string& suggested,
                         std::function<void(std::optional<std::filesystem::path>)> done);
  void finished(Download& download);
  void failed(Download& download);

 private:
  void leaveOrKeep(Download& download);

  Browser& browser_;
  std::unique_ptr<DownloadList> list_;
};

}  // namespace tolva
