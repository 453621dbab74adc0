/*
 * Clears website data through the engine's data manager in two ways: by age, where one clear call
 * does the work, and by host, where the stored records are fetched, filtered by name and the
 * matches removed. Both first turn the caller's kind bits into engine flags. The engine answers
 * asynchronously, so the caller's callback travels in a heap-allocated PendingRemoval that the
 * last callback of the chain deletes. When there is nothing to do, the caller's callback runs at
 * once, before the method returns.
 */
#include "pages/SharedSiteDataRemover.h"

#include <webkit/webkit.h>

#include "core/Space.h"
#include "pages/SpaceStores.h"

namespace tolva {

namespace {

// Kinds without a line here add no flag, so a request made up only of those gives 0, which both
// callers treat as nothing to do.
WebKitWebsiteDataTypes engineTypes(unsigned kinds) {
  unsigned types = 0;
  if (kinds & SiteDataRemover::memoryCache) types |= WEBKIT_WEBSITE_DATA_MEMORY_CACHE;
  if (kinds & SiteDataRemover::diskCache) types |= WEBKIT_WEBSITE_DATA_DISK_CACHE;
  if (kinds & SiteDataRemover::fetchCache) types |= WEBKIT_WEBSITE_DATA_DOM_CACHE;
  if (kinds & SiteDataRemover::appCache) types |= WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE;
  if (kinds & SiteDataRemover::cookies) types |= WEBKIT_WEBSITE_DATA_COOKIES;
  if (kinds & SiteDataRemover::localStorage) types |= WEBKIT_WEBSITE_DATA_LOCAL_STORAGE;
  if (kinds & SiteDataRemover::sessionStorage) types |= WEBKIT_WEBSITE_DATA_SESSION_STORAGE;
  if (kinds & SiteDataRemover::indexedDB) types |= WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES;
  if (kinds & SiteDataRemover::serviceWorkers) types |= WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS;
  // WebSQL and file systems: the engine keeps neither, so there is nothing to ask for.
  return static_cast<WebKitWebsiteDataTypes>(types);
}

WebKitWebsiteDataManager* sharedManager() {
  WebKitNetworkSession* session = SpaceStores::shared().session(Space::defaultID);
  return session ? webkit_network_session_get_website_data_manager(session) : nullptr;
}

// Passed as a raw pointer through the C callbacks: whichever callback ends the chain takes it over
// and deletes it. Only removeForHosts fills the hosts.
struct PendingRemoval {
  WebKitWebsiteDataTypes types;
  std::vector<std::string> hosts;
  std::function<void()> done;
};

void finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingRemoval*>(data);
  GError* error = nullptr;
  // The engine reports no error worth passing on: the call is answered once it has finished.
  webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (error) g_error_free(error);
  auto done = std::move(pending->done);
  delete pending;
  if (done) done();
}

}  // namespace

void SharedSiteDataRemover::removeSince(unsigned kinds, double since, std::function<void()> done) {
  WebKitWebsiteDataManager* manager = sharedManager();
  const auto types = engineTypes(kinds);
  if (!manager || !types) {
    if (done) done();
    return;
  }
  // The engine counts the span back from now: everything changed since `since` is now minus it.
  GTimeSpan span = 0;
  // A span of 0 asks the engine to clear data of any age, which is what a since of 0 or less gets.
  // With since 3600 seconds ago the span is 3,600,000,000 microseconds. A since at or after now
  // must not end up as 0, or it would clear everything, so it becomes 1 microsecond.
  if (since > 0) {
    const double back = static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC - since;
    span = back > 0 ? static_cast<GTimeSpan>(back * G_USEC_PER_SEC) : 1;
  }
  auto* pending = new PendingRemoval{types, {}, std::move(done)};
  webkit_website_data_manager_clear(
      manager, types, span, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<PendingRemoval*>(data);
        GError* error = nullptr;
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
        if (error) g_error_free(error);
        auto done = std::move(pending->done);
        delete pending;
        if (done) done();
      },
      pending);
}

void SharedSiteDataRemover::removeForHosts(unsigned kinds, const std::vector<std::string>& hosts,
                                           std::function<void()> done) {
  WebKitWebsiteDataManager* manager = sharedManager();
  const auto types = engineTypes(kinds);
  if (!manager || !types || hosts.empty()) {
    if (done) done();
    return;
  }
  auto* pending = new PendingRemoval{types, hosts, std::move(done)};
  webkit_website_data_manager_fetch(
      manager, types, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<PendingRemoval*>(data);
        auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
        // A failed fetch gives a null list here, which takes the same path as no match: done is
        // still called.
        GList* records = webkit_website_data_manager_fetch_finish(manager, result, nullptr);
        GList* kept = nullptr;
        for (GList* l = records; l; l = l->next) {
          auto* record = static_cast<WebKitWebsiteData*>(l->data);
          const char* name = webkit_website_data_get_name(record);
          // kept borrows its records from the fetched list, which holds the references; hence only
          // its nodes are freed below.
          if (SiteDataRemover::matches(name ? name : "", pending->hosts)) kept = g_list_prepend(kept, record);
        }
        if (!kept) {
          g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
          auto done = std::move(pending->done);
          delete pending;
          if (done) done();
          return;
        }
        webkit_website_data_manager_remove(manager, pending->types, kept, nullptr, finished, pending);
        g_list_free(kept);
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
      },
      pending);
}

}  // namespace tolva
