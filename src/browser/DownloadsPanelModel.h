#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "core/Published.h"
#include "places/DownloadRecord.h"

namespace tolva {

class DesktopFiles;
class Download;
class DownloadList;

// The downloads panel's state and decisions: the downloads still running (with their progress) above
// the kept ones, newest first; each row's texts and what it offers; the foot. Opening and showing a
// file ask the desktop; removing and clearing only forget records, never the files.
class DownloadsPanelModel {
 public:
  using Running = Published<std::vector<std::shared_ptr<Download>>>;

  struct Row {
    std::string name;
    std::string detail;        // "host · 5 min. ago", or "host · 42%" while running
    bool running = false;
    double progress = 0;       // 0…1, running rows only
    bool present = false;      // the file is at its path (kept rows)
    bool showsInFolder = false;
    bool removable = false;
    std::optional<DownloadRecord> keep;  // kept rows
  };

  // `now` gives seconds since 1970; `folder` the folder downloads land in at present.
  DownloadsPanelModel(DownloadList& list, Running& running, DesktopFiles& files,
                      std::function<std::filesystem::path()> folder, std::function<double()> now);
  ~DownloadsPanelModel();
  DownloadsPanelModel(const DownloadsPanelModel&) = delete;
  DownloadsPanelModel& operator=(const DownloadsPanelModel&) = delete;

  // Built afresh on every call: whether a file is present is asked each time, never kept.
  std::vector<Row> rows() const;
  bool empty() const;
  std::string emptyText() const;  // "Nothing downloaded yet."
  std::string footText() const;   // "Files land in %@" while empty, else the reassurance
  bool offersClear() const;

  // A click on a row: opens the file only when it is there at that moment. Answers whether it opened.
  bool open(const DownloadRecord& keep);
  bool showInFolder(const DownloadRecord& keep);
  void remove(const DownloadRecord& keep);
  void clearList();

  // "5 min. ago" and so on, in the interface language's plural forms.
  static std::string agoText(double seconds);
  static std::string detailLine(const std::string& from, const std::string& tail);
  static std::string percentText(double progress);

  // The kept list, the running list or a running download's progress changed.
  sigc::signal<void()> changed;

 private:
  void watchRunning();

  DownloadList& list_;
  Running& running_;
  DesktopFiles& files_;
  std::function<std::filesystem::path()> folder_;
  std::function<double()> now_;
  std::vector<sigc::connection> watches_;
  std::vector<sigc::connection> progressWatches_;
};

}  // namespace tolva
