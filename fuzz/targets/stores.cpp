// The program's own JSON stores as a tampered file may hold them: one document through every decoder
// (session, spaces, history, bookmarks, downloads, installed extensions). What decodes must encode again
// into something that decodes the same.
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "../FuzzTarget.h"
#include "core/JsonText.h"
#include "core/Session.h"
#include "core/Space.h"
#include "extensions/InstalledExtensions.h"
#include "places/Bookmark.h"
#include "places/DownloadRecord.h"
#include "places/History.h"

TOLVA_FUZZ_TARGET("stores") {
  using namespace tolva;
  auto document = JsonText::parse(bytes);
  if (document.is_discarded()) return;
  if (auto session = Session::decode(document)) {
    try {
      if (Session::decode(nlohmann::json::parse(Session::encode(*session))) != session) std::abort();
    } catch (const nlohmann::json::type_error&) {
      // Text that is not UTF-8 cannot be written; the writer reports it and keeps the old file.
    }
  }
  (void)History::decode(document);
  (void)Bookmark::decode(document);
  const nlohmann::json items = document.is_array() ? document : nlohmann::json::array({document});
  for (const auto& item : items) {
    (void)Space::fromJson(item);
    (void)DownloadRecord::fromJson(item);
    (void)InstalledExtensions::decode(item);
  }
}
