/*
 * Turns two sources, the running downloads and the kept records, into rows and texts for a panel.
 * Changes in either source, and progress in a running download, all end in the one changed signal;
 * the listener then calls rows() again, which reads everything anew. No row is stored here, so a
 * row in a listener's hands can be out of date, and open and showInFolder look for the file again
 * before acting.
 */
#include "browser/DownloadsPanelModel.h"

#include <algorithm>
#include <cmath>

#include "core/Download.h"
#include "core/InterfaceLanguage.h"
#include "core/UrlBits.h"
#include "places/DownloadList.h"
#include "platform/DesktopFiles.h"
#include "core/Clock.h"

namespace tolva {

namespace {

}  // namespace

DownloadsPanelModel::DownloadsPanelModel(DownloadList& list, Running& running, DesktopFiles& files,
                                         std::function<std::filesystem::path()> folder, std::function<double()> now)
    : list_(list), running_(running), files_(files), folder_(std::move(folder)), now_(std::move(now)) {
  watches_.push_back(list_.changed.connect([this] { changed.emit(); }));
  // A new running list means other downloads to follow, so the progress watches are renewed before
  // listeners are told.
  watches_.push_back(running_.changed.connect([this](const auto&) {
    watchRunning();
    changed.emit();
  }));
  watchRunning();
}

// The callbacks capture this, while the lists and downloads they hang on belong to others and may
// live longer. Without disconnecting, a later change would call into a destroyed model.
DownloadsPanelModel::~DownloadsPanelModel() {
  for (auto& c : watches_) c.disconnect();
  for (auto& c : progressWatches_) c.disconnect();
}

// Drops the old progress watches before making new ones. A download that stayed in the list would
// otherwise be connected twice and emit twice for each step.
void DownloadsPanelModel::watchRunning() {
  for (auto& c : progressWatches_) c.disconnect();
  progressWatches_.clear();
  for (const auto& download : running_())
    if (download) progressWatches_.push_back(download->progress.changed.connect([this](double) { changed.emit(); }));
}

std::vector<DownloadsPanelModel::Row> DownloadsPanelModel::rows() const {
  std::vector<Row> out;
  const auto& running = running_();
  // The one started last on top, as the kept list has the newest first.
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    const auto& download = *it;
    if (!download || download->state() != Download::State::running) continue;
    Row row;
    row.running = true;
    row.progress = std::clamp(download->progress(), 0.0, 1.0);
    // The name is empty until a destination is being chosen, so the row falls back to the
    // destination's file name and then to the URL.
    row.name = !download->name.empty() ? download->name
               : download->destination ? std::filesystem::path(*download->destination).filename().string()
                                       : download->url();
    row.detail = detailLine(UrlBits::host(download->url()), percentText(row.progress));
    out.push_back(std::move(row));
  }
  // Brought to the same base as the records' dates, so the subtraction below gives plain seconds.
  const double now = now_ ? now_() - referenceDateOffset : 0;
  for (const auto& keep : list_.kept()) {
    Row row;
    row.name = keep.name;
    row.present = files_.exists(keep.path);
    row.detail = detailLine(keep.from, agoText(now - keep.date));
    row.showsInFolder = row.present;
    row.removable = true;
    row.keep = keep;
    out.push_back(std::move(row));
  }
  return out;
}

// Only kept records count. While a first download runs, rows() has a row but this is still true,
// and there is nothing to clear.
bool DownloadsPanelModel::empty() const { return list_.kept().empty(); }

std::string DownloadsPanelModel::emptyText() const { return tr("Nothing downloaded yet."); }

std::string DownloadsPanelModel::footText() const {
  if (!empty()) return tr("Clearing the list leaves the files where they are");
  std::filesystem::path folder = folder_ ? folder_() : std::filesystem::path();
  std::string name = folder.filename().string();
  if (name.empty()) name = folder.parent_path().filename().string();  // a folder given with a trailing slash
  return tr("Files land in %@", {name});
}

bool DownloadsPanelModel::offersClear() const { return !empty(); }

bool DownloadsPanelModel::open(const DownloadRecord& keep) {
  if (!files_.exists(keep.path)) return false;
  files_.open(keep.path);
  return true;
}

bool DownloadsPanelModel::showInFolder(const DownloadRecord& keep) {
  if (!files_.exists(keep.path)) return false;
  files_.reveal(keep.path);
  return true;
}

void DownloadsPanelModel::remove(const DownloadRecord& keep) { list_.remove(keep); }

void DownloadsPanelModel::clearList() { list_.clear(); }

// Each unit is rounded down: 3599 seconds gives 59 min., 13 days give 1 wk., 29 days give 4 wk.
// Months count as 30 days and years as 365, so 364 days read as 12 mo.
std::string DownloadsPanelModel::agoText(double seconds) {
  // A clock set back shows "0 sec. ago" rather than a time in the future.
  long long s = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
  if (s < 60) return trn("%lld sec. ago", "%lld sec. ago", s);
  if (s < 3600) return trn("%lld min. ago", "%lld min. ago", s / 60);
  if (s < 86400) return trn("%lld hr. ago", "%lld hr. ago", s / 3600);
  long long days = s / 86400;
  if (days < 7) return trn("%lld day ago", "%lld days ago", days);
  if (days < 30) return trn("%lld wk. ago", "%lld wk. ago", days / 7);
  if (days < 365) return trn("%lld mo. ago", "%lld mo. ago", days / 30);
  return trn("%lld yr. ago", "%lld yr. ago", days / 365);
}

std::string DownloadsPanelModel::detailLine(const std::string& from, const std::string& tail) {
  return from.empty() ? tail : from + " \u00B7 " + tail;
}

// Rounded down so that 100% shows only when progress reaches 1: 0.999 gives 99%.
std::string DownloadsPanelModel::percentText(double progress) {
  long long percent = static_cast<long long>(std::floor(std::clamp(progress, 0.0, 1.0) * 100));
  return std::to_string(percent) + "%";
}

}  // namespace tolva
