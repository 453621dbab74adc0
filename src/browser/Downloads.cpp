// Downloads: where each is saved, its progress while it runs, and the downloads list when it ends.
#include "browser/Downloads.h"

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

Downloads::Downloads(Browser& browser) : browser_(browser) {}

Downloads::~Downloads() = default;

DownloadList& Downloads::list() {
  // Made on first use, so the list object does not exist until something asks for it. The
  // reference stays good as long as this object lives.
  if (!list_) list_ = std::make_unique<DownloadList>(Storage::supportFolder() / "downloads.json");
  return *list_;
}

std::shared_ptr<Download> Downloads::start(const std::string& url) {
  auto download = std::make_shared<Download>(url);
  // Works on a copy and sets it back whole, so that whoever watches downloading hears of the
  // change. Adding at the end keeps the starting order, which the panel reads backwards.
  auto list = downloading();
  list.push_back(download);
  downloading.set(std::move(list));
  return download;
}

void Downloads::chooseDestination(Download& download, const std::string& suggested,
                                  std::function<void(std::optional<std::filesystem::path>)> done) {
  std::string name;
  // An extension's name is used once: it is erased here, so a later download of the same URL falls
  // back to the suggested name.
  if (auto asked = named.find(download.url()); asked != named.end()) {
    name = asked->second;
    named.erase(asked);
  } else {
    name = suggested;
  }
  // Names from servers and extensions are only ever a plain file name inside the folder.
  name = DownloadName::safe(name);
  download.name = name;
  auto folder = browser_.spacesModel.downloadsFolder(browser_.prefs());
  if (browser_.prefs().asksWhereToSave.get() && browser_.questions.dialogs) {
    // The dialog may answer after the download has ended, so the callback holds it weakly and does
    // not touch the reference passed in. If the download is gone by then, or was not in the
    // running list, the answer counts as a cancel.
    std::weak_ptr<Download> held;
    for (const auto& d : downloading())
      if (d.get() == &download) held = d;
    browser_.questions.dialogs->chooseSaveFile(name, folder, [this, done = std::move(done), held](std::optional<std::filesystem::path> path) {
      auto download = held.lock();
      if (!path || !download) {
        done(std::nullopt);
        return;
      }
      download->destination = path->string();
      done(path);
      browser_.toast.announce(tr("Downloading %@", {path->filename().string()}));
    });
    return;
  }
  auto claimed = DownloadName::claim(folder, name);
  if (!claimed) {
    done(std::nullopt);
    browser_.toast.announce(tr("Download failed"));
    return;
  }
  // Set before done runs, because finished() and failed() later read the destination to record the
  // file or clear it away.
  download.destination = claimed->string();
  done(claimed);
  browser_.toast.announce(tr("Downloading %@", {name}));
}

void Downloads::leaveOrKeep(Download& download) {
  auto list = downloading();
  std::erase_if(list, [&](const auto& d) { return d.get() == &download; });
  downloading.set(std::move(list));
}

void Downloads::finished(Download& download) {
  // When finish() refuses, nothing below happens: no removal from the list, no record, no
  // announcement.
  if (!download.finish()) return;
  auto keepAlive = std::find_if(downloading().begin(), downloading().end(),
                                [&](const auto& d) { return d.get() == &download; });
  // The running list may hold the last owner. This copy keeps the download alive after leaveOrKeep
  // drops it, since its destination and URL are still read below.
  std::shared_ptr<Download> held = keepAlive != downloading().end() ? *keepAlive : nullptr;
  leaveOrKeep(download);
  if (!download.destination) {
    browser_.toast.announce(tr("Download finished"));
    return;
  }
  std::filesystem::path file(*download.destination);
  // WebKit writes through a file of its own, made with the program's private umask.
  FileModes::giveToPerson(file);
  DownloadRecord keep;
  keep.name = file.filename().string();
  keep.from = UrlBits::host(download.url());
  keep.path = file.string();
  // Stored relative to referenceDateOffset. The panel takes the same offset from its own clock
  // before working out an age, so both sides must change together.
  keep.date = browser_.clock().wallNow() - referenceDateOffset;
  list().add(keep);
  browser_.toast.announce(tr("Saved %@", {keep.name}));
}

void Downloads::failed(Download& download) {
  if (!download.fail()) return;
  auto found = std::find_if(downloading().begin(), downloading().end(),
                            [&](const auto& d) { return d.get() == &download; });
  std::shared_ptr<Download> held = found != downloading().end() ? *found : nullptr;
  leaveOrKeep(download);
  // The placeholder claimed for it would otherwise stay behind as an empty file.
  if (download.destination) {
    // Only a file of zero bytes is removed; one with partial data stays. With an error code,
    // file_size answers the largest value on failure, not 0, so a file that can't be measured
    // stays too.
    std::error_code ec;
    if (std::filesystem::is_regular_file(*download.destination, ec) &&
        std::filesystem::file_size(*download.destination, ec) == 0)
      std::filesystem::remove(*download.destination, ec);
  }
  browser_.toast.announce(tr("Download failed"));
}

}  // namespace tolva
