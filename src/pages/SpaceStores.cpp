/*
 * Hands out one engine session per space and erases the data of deleted ones. session() maps an id
 * to the shared store or to a persistent one opened on first use and cached. eraseData starts two
 * clears, swaps the cached reference for a weak one and records the id in the defaults;
 * resumeErasing then deletes the folder once the weak reference shows the store is gone. It runs
 * after each clear and from timers, and what it can't delete yet stays recorded for a later call,
 * even in a later run.
 */
#include "pages/SpaceStores.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Space.h"
#include "core/Storage.h"

namespace fs = std::filesystem;

namespace tolva {

namespace {

WebKitNetworkSession* persistent(const fs::path& folder) {
  AtomicFile::ensureFolder(folder / "data");
  AtomicFile::ensureFolder(folder / "cache");
  return webkit_network_session_new((folder / "data").c_str(), (folder / "cache").c_str());
}

// A clear holds its store until the engine says it is done: the network process may still be writing into
// the store's folder until then, so the folder must not go before.
struct Clearing {
  WebKitNetworkSession* store;
  std::function<void()> done;
};

// Takes its own reference to the session, so the caller may drop its own while the clear is
// running. A zero time span means data of any age.
void clearAll(WebKitNetworkSession* session, std::function<void()> done) {
  auto* manager = webkit_network_session_get_website_data_manager(session);
  auto* clearing = new Clearing{WEBKIT_NETWORK_SESSION(g_object_ref(session)), std::move(done)};
  webkit_website_data_manager_clear(
      manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Clearing> clearing(static_cast<Clearing*>(data));
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
        // Must come before done: done leads to resumeErasing, which leaves the folder alone while
        // this reference keeps the store alive.
        g_object_unref(clearing->store);
        if (clearing->done) clearing->done();
      },
      clearing);
}

}  // namespace

SpaceStores::SpaceStores(fs::path root, Defaults& defaults) : root_(std::move(root)), defaults_(defaults) {}

SpaceStores::~SpaceStores() {
  // Ended first, so a clear that finishes after this sees an expired token and does not call into
  // the destroyed object.
  lifetime_.end();
  for (auto& [id, s] : stores_) g_object_unref(s);
  for (auto& [id, ref] : erased_) {
    g_weak_ref_clear(static_cast<GWeakRef*>(ref));
    delete static_cast<GWeakRef*>(ref);
  }
  if (shared_) g_object_unref(shared_);
}

SpaceStores& SpaceStores::shared() {
  static SpaceStores stores(Storage::supportFolder() / "Stores", Storage::defaults());
  return stores;
}

WebKitNetworkSession* SpaceStores::makePrivate() { return webkit_network_session_new_ephemeral(); }

WebKitNetworkSession* SpaceStores::sharedSession() {
  // shared_ holds one reference on either path, which the destructor drops: a new session comes
  // owned, the library's default one is borrowed and needs one added.
  if (shared_) return shared_;
  // Test runs keep away from the user's sign-ins with a persistent store of their own.
  if (Storage::isProbe() && !Storage::isForeignBundle())
    shared_ = persistent(root_ / Storage::storeIdentifier(1));
  else
    shared_ = WEBKIT_NETWORK_SESSION(g_object_ref(webkit_network_session_get_default()));
  return shared_;
}

WebKitNetworkSession* SpaceStores::session(const std::string& spaceID) {
  if (spaceID == Space::defaultID || Space::sharedIDs.count(spaceID) || !Space::isUUID(spaceID))
    return sharedSession();
  auto it = stores_.find(spaceID);
  if (it != stores_.end()) return it->second;
  auto* s = persistent(root_ / spaceID);
  stores_[spaceID] = s;
  return s;
}

std::vector<std::string> SpaceStores::pending() const {
  return defaults_.strings("spaces.erasing").value_or(std::vector<std::string>{});
}

void SpaceStores::writePending(std::vector<std::string> ids) {
  if (ids.empty()) {
    defaults_.remove("spaces.erasing");
    return;
  }
  defaults_.set("spaces.erasing", ids);
}

void SpaceStores::eraseData(const std::string& spaceID) {
  if (spaceID == Space::defaultID || !Space::isUUID(spaceID)) return;
  auto* store = session(spaceID);
  auto alive = lifetime_.token();
  auto resume = [this, alive] {
    if (!alive.expired()) resumeErasing();
  };
  clearAll(store, resume);
  // Once more after what the pages were still writing; the folder waits for this clear too.
  g_object_ref(store);
  timers_.push_back(Clock::main().after(2.0, [store, resume] {
    clearAll(store, resume);
    g_object_unref(store);
  }));
  auto it = stores_.find(spaceID);
  if (it != stores_.end()) {
    // Once the reference below is dropped, the map no longer keeps the store alive; only pages,
    // the clears and the 2-second timer do. The weak reference lives on the heap because GObject
    // records its address, so it must not move.
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, it->second);
    if (auto old = erased_.find(spaceID); old != erased_.end()) {
      g_weak_ref_clear(static_cast<GWeakRef*>(old->second));
      delete static_cast<GWeakRef*>(old->second);
    }
    erased_[spaceID] = ref;
    g_object_unref(it->second);
    stores_.erase(it);
  }
  // Recorded before the folder can go, so a run that ends early leaves the id for the next one to
  // finish.
  auto ids = pending();
  if (std::find(ids.begin(), ids.end(), spaceID) == ids.end()) ids.push_back(spaceID);
  std::sort(ids.begin(), ids.end());
  writePending(ids);
  // This space's folder survives this pass, since the first clear and the 2-second timer still
  // hold its store; the passes at 3 and 15 seconds serve pages that let go of it later.
  resumeErasing();
  timers_.push_back(Clock::main().after(3.0, [this] { resumeErasing(); }));
  timers_.push_back(Clock::main().after(15.0, [this] { resumeErasing(); }));
}

std::vector<std::string> SpaceStores::storeIDs() const {
  std::vector<std::string> out;
  for (const auto& [id, store] : stores_) out.push_back(id);
  for (const auto& [id, ref] : erased_)
    if (!stores_.count(id) && stillHeld(id)) out.push_back(id);
  return out;
}

WebKitNetworkSession* SpaceStores::existing(const std::string& id) const {
  if (auto it = stores_.find(id); it != stores_.end()) return WEBKIT_NETWORK_SESSION(g_object_ref(it->second));
  auto it = erased_.find(id);
  if (it == erased_.end()) return nullptr;
  return static_cast<WebKitNetworkSession*>(g_weak_ref_get(static_cast<GWeakRef*>(it->second)));
}

std::string SpaceStores::idOf(WebKitNetworkSession* session) const {
  for (const auto& [id, store] : stores_)
    if (store == session) return id;
  for (const auto& [id, ref] : erased_) {
    // g_weak_ref_get returns a strong reference, dropped again below. A dead store gives null,
    // which would equal a null session, hence the extra test before returning.
    GObject* alive = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(ref)));
    const bool same = alive == G_OBJECT(session);
    if (alive) g_object_unref(alive);
    if (same && session) return id;
  }
  return "";
}

bool SpaceStores::stillHeld(const std::string& id) const {
  if (stores_.count(id)) return true;
  auto it = erased_.find(id);
  if (it == erased_.end()) return false;
  GObject* alive = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(it->second)));
  if (!alive) return false;
  g_object_unref(alive);
  return true;
}

void SpaceStores::resumeErasing() {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.pending(); }),
                timers_.end());
  auto ids = pending();
  if (ids.empty()) return;
  std::vector<std::string> keep;
  for (const auto& id : ids) {
    // Only a strictly parsed id under our own folder ever becomes a path to delete.
    if (!Space::isUUID(id) || stillHeld(id)) {
      keep.push_back(id);
      continue;
    }
    fs::path folder = root_ / id;
    std::error_code ec;
    auto status = fs::symlink_status(folder, ec);
    if (status.type() == fs::file_type::symlink) {
      fs::remove(folder, ec);  // a link is dropped, never followed
    } else if (status.type() == fs::file_type::directory) {
      fs::remove_all(folder, ec);
      // A folder only partly removed keeps its id, so the next pass tries again.
      if (ec) {
        keep.push_back(id);
        continue;
      }
    }
  }
  if (keep != ids) writePending(keep);
}

}  // namespace tolva
