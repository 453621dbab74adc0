// Downloads: where each is saved, its progress while it runs, and the downloads list when it ends.
#include <algorithm>

#include "browser/Browser.h"
#include "core/Clock.h"
#include "core/Download.h"
#include "core/DownloadName.h"
#include "core/FileModes.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/PageDialogs.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "core/UrlBits.h"
#include "places/DownloadList.h"

namespace tolva {

namespace {

}  // namespace

// Built on first use and kept from then on, so the returned reference stays good for later calls.
DownloadList& Browser::downloadList() {
  if (!downloads_) downloads_ = std::make_unique<DownloadList>(Storage::supportFolder() / "downloads.json");
  return *downloads_;
}

// The downloading list becomes an owner of the new object. chooseDestination() looks it up there,
// and it stays listed until leaveOrKeep() takes it out.
std::shared_ptr<Download> Browser::startDownload(const std::string& url) {
  auto download = std::make_shared<Download>(url);
  auto list = downloading();
  list.push_back(download);
  downloading.set(std::move(list));
  return download;
}

// Settles name and place, then answers through done: a path to write to, or nullopt when nothing
// was chosen or claimed. The destination is stored on the download before done runs, so the
// callback can already rely on it.
void Browser::chooseDestination(Download& download, const std::string& suggested,
                                std::function<void(std::optional<std::filesystem::path>)> done) {
  std::string name;
  if (auto named = namedDownloads.find(download.url()); named != namedDownloads.end()) {
    name = named->second;
    // A name set ahead for an address serves one download only; the next from the same address
    // uses the suggested name again.
    namedDownloads.erase(named);
  } else {
    name = suggested;
  }
  // Names from servers and extensions are only ever a plain file name inside the folder.
  name = DownloadName::safe(name);
  download.name = name;
  auto folder = spacesModel.downloadsFolder(prefs());
  if (prefs().asksWhereToSave.get() && sheets) {
    // The sheet may be answered long after the download is gone, so its callback holds only a weak
    // reference. A download not in the list leaves it empty, and the answer is then nullopt even
    // if a path was picked.
    std::weak_ptr<Download> held;
    for (const auto& d : downloading())
      if (d.get() == &download) held = d;
    sheets->chooseSaveFile(name, folder, [this, done = std::move(done), held](std::optional<std::filesystem::path> path) {
      auto download = held.lock();
      if (!path || !download) {
        done(std::nullopt);
        return;
      }
      download->destination = path->string();
      done(path);
      announce(tr("Downloading %@", {path->filename().string()}));
    });
    return;
  }
  auto claimed = DownloadName::claim(folder, name);
  if (!claimed) {
    done(std::nullopt);
    announce(tr("Download failed"));
    return;
  }
  download.destination = claimed->string();
  done(claimed);
  announce(tr("Downloading %@", {name}));
}

// Matches by object, not by address, so two downloads of one address stay apart. The list may be
// the last owner, so a caller that still needs the download must hold its own reference first.
void Browser::leaveOrKeep(Download& download) {
  auto list = downloading();
  std::erase_if(list, [&](const auto& d) { return d.get() == &download; });
  downloading.set(std::move(list));
}

void Browser::downloadFinished(Download& download) {
  // When finish() returns false nothing below runs, so no record is added and nothing is
  // announced.
  if (!download.finish()) return;
  auto keepAlive = std::find_if(downloading().begin(), downloading().end(),
                                [&](const auto& d) { return d.get() == &download; });
  // Keeps the download alive past its removal from the list, as its destination and address are
  // still read below.
  std::shared_ptr<Download> held = keepAlive != downloading().end() ? *keepAlive : nullptr;
  leaveOrKeep(download);
  if (!download.destination) {
    announce(tr("Download finished"));
    return;
  }
  std::filesystem::path file(*download.destination);
  // WebKit writes through a file of its own, made with the program's private umask.
  FileModes::giveToPerson(file);
  DownloadRecord keep;
  // Taken from the file on disk, not from download.name, so a name changed in the save sheet is
  // the one listed.
  keep.name = file.filename().string();
  keep.from = UrlBits::host(download.url());
  keep.path = file.string();
  // Stored shifted by referenceDateOffset; add it back before comparing with wallNow().
  keep.date = clock().wallNow() - referenceDateOffset;
  downloadList().add(keep);
  announce(tr("Saved %@", {keep.name}));
}

void Browser::downloadFailed(Download& download) {
  if (!download.fail()) return;
  auto found = std::find_if(downloading().begin(), downloading().end(),
                            [&](const auto& d) { return d.get() == &download; });
  std::shared_ptr<Download> held = found != downloading().end() ? *found : nullptr;
  leaveOrKeep(download);
  // The placeholder claimed for it would otherwise stay behind as an empty file.
  if (download.destination) {
    // Only a regular file of exactly 0 bytes is removed; a partial file with content stays. The
    // error_code overloads do not throw, and a failed file_size() returns the largest value, not
    // 0, so an unreadable size never leads to removal.
    std::error_code ec;
    if (std::filesystem::is_regular_file(*download.destination, ec) &&
        std::filesystem::file_size(*download.destination, ec) == 0)
      std::filesystem::remove(*download.destination, ec);
  }
  announce(tr("Download failed"));
}

}  // namespace tolva
