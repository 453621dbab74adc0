#include "updater/ReleaseTransfers.h"

#include <glib.h>
#include <unistd.h>
#include <libsoup/soup.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "updater/ReleaseFeed.h"
#include "updater/ReleaseSignature.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

constexpr unsigned feedSeconds = 12;
constexpr gsize pieceBytes = 1 << 16;

bool statusOk(SoupMessage* message) {
  const guint status = soup_message_get_status(message);
  return status >= 200 && status <= 299;
}

SoupMessage* freshGet(const std::string& address) {
  SoupMessage* message = soup_message_new("GET", address.c_str());
  if (message) soup_message_disable_feature(message, SOUP_TYPE_CACHE);
  return message;
}

}  // namespace

// One whole body read into memory (the feed and signatures: small).
struct ReleaseTransfers::Get {
  std::weak_ptr<bool> alive;
  SoupMessage* message = nullptr;
  GCancellable* cancel = nullptr;
  guint timeout = 0;
  std::function<void(bool, std::string)> done;
  ~Get() {
    if (timeout) g_source_remove(timeout);
    if (cancel) g_object_unref(cancel);
    if (message) g_object_unref(message);
  }
};

// The archive, streamed into its file a piece at a time.
struct ReleaseTransfers::Download {
  std::weak_ptr<bool> alive;
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  FILE* file = nullptr;
  goffset expected = -1;
  goffset received = 0;
  std::function<void(double)> progress;
  std::function<void(bool)> done;
  ~Download() {
    if (file) std::fclose(file);
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
  }
};

ReleaseTransfers::ReleaseTransfers(Settings settings, InstalledCopy running)
    : settings_(std::move(settings)), running_(std::move(running)) {
  session_ = soup_session_new_with_options("timeout", 60u, "user-agent", "Tolva updater", nullptr);
}

ReleaseTransfers::~ReleaseTransfers() {
  lifetime_.end();
  soup_session_abort(session_);
  g_object_unref(session_);
}

Updater::Services ReleaseTransfers::services() {
  Updater::Services services;
  services.fetch = [this](Updater::Found done) { fetch(std::move(done)); };
  services.install = [this](const Release& release, std::function<void(double)> progress, Updater::Installed done) {
    install(release, std::move(progress), std::move(done));
  };
  services.runsHere = [](const Release& release) {
    return ReleaseFeed::runsOn(release.minimumSystemVersion, ReleaseFeed::systemVersion());
  };
  services.removeOldCopy = [running = running_, halt = settings_.haltAt] {
    running.removeLeftoverOldCopy([halt](const char* step) {
      if (!halt.empty() && halt == step) ::raise(SIGKILL);
    });
    FolderSwap::removeStaleWorkFolders(running);
  };
  return services;
}

void ReleaseTransfers::get(const std::string& address, unsigned timeout, std::function<void(bool, std::string)> done) {
  SoupMessage* message = freshGet(address);
  if (!message) {
    done(false, {});
    return;
  }
  auto* call = new Get{lifetime_.token(), message, g_cancellable_new(), 0, std::move(done)};
  if (timeout)
    call->timeout = g_timeout_add_seconds(timeout, [](gpointer data) -> gboolean {
      auto* call = static_cast<Get*>(data);
      call->timeout = 0;
      g_cancellable_cancel(call->cancel);
      return G_SOURCE_REMOVE;
    }, call);
  soup_session_send_and_read_async(
      session_, message, G_PRIORITY_DEFAULT, call->cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Get> call(static_cast<Get*>(data));
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        if (error) g_error_free(error);
        const bool ok = body && statusOk(call->message);
        std::string text;
        if (body) {
          gsize size = 0;
          const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
          if (ok && bytes) text.assign(bytes, size);
          g_bytes_unref(body);
        }
        if (call->alive.expired()) return;
        call->done(ok, std::move(text));
      },
      call);
}

Updater::Failure ReleaseTransfers::failureOf(FolderSwap::Refused refused) {
  using Refused = FolderSwap::Refused;
  using Failure = Updater::Failure;
  switch (refused) {
    case Refused::download: return Failure::download;
    case Refused::hash:
    case Refused::signature: return Failure::forged;
    case Refused::archive:
    case Refused::manifest:
    case Refused::wrongApp: return Failure::damaged;
    case Refused::notNewer: return Failure::notNewer;
    case Refused::notOwnFolder:
    case Refused::readOnly:
    case Refused::move:
    case Refused::files: return Failure::notPlaced;
  }
  return Failure::notPlaced;
}

void ReleaseTransfers::fetch(Updater::Found done) {
  using Failure = Updater::Failure;
  const std::string address = settings_.feedAddress;
  get(address, feedSeconds, [this, address, done = std::move(done)](bool ok, std::string body) {
    if (!ok) {
      done(Failure::unreachable);
      return;
    }
    // The feed counts only with a good signature beside it: a feed that is not what it says is nothing.
    get(address + ".sig", feedSeconds, [this, address, body = std::move(body), done](bool signedOk, std::string signature) {
      if (!signedOk || !ReleaseSignature::verify(settings_.publicKey, body, signature)) {
        done(Failure::unsignedFeed);
        return;
      }
      auto release = ReleaseFeed::parse(body, {ReleaseFeed::hostOf(address), settings_.allowHttp});
      if (!release) {
        done(Failure::unreadableFeed);
        return;
      }
      done(std::move(release));
    });
  });
}

void ReleaseTransfers::install(const Release& release, std::function<void(double)> progress, Updater::Installed done) {
  using Failure = Updater::Failure;
  if (auto may = FolderSwap::mayInstall(running_); !may) {
    done(failureOf(may.error()));
    return;
  }
  const fs::path work = FolderSwap::workFolder(running_, release.build);
  std::error_code ec;
  fs::create_directories(work, ec);
  // Held until the install ends, so that another run's clean-up leaves this folder alone.
  const int held = ec ? -1 : FolderSwap::lockWorkFolder(work);
  if (held < 0) {
    done(Failure::notPlaced);
    return;
  }
  auto lock = std::shared_ptr<int>(new int(held), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  // What an earlier attempt left in it.
  for (const auto& item : fs::directory_iterator(work, ec)) fs::remove_all(item.path(), ec);
  FolderSwap::Downloaded downloaded{work, work / FolderSwap::archiveName, {}};
  SoupMessage* message = freshGet(release.archive);
  FILE* file = message ? std::fopen(downloaded.archive.c_str(), "wb") : nullptr;
  if (!file) {
    if (message) g_object_unref(message);
    fs::remove_all(work, ec);
    done(Failure::notPlaced);
    return;
  }
  auto* call = new Download{lifetime_.token(), message, nullptr, file, -1, 0, std::move(progress), nullptr};
  auto fail = [work](Updater::Installed& done) {
    std::error_code ec;
    fs::remove_all(work, ec);
    done(Failure::download);
  };
  // Once the archive is whole: its signature, then the checks and the swap off the main loop.
  call->done = [this, release, downloaded, lock, done = std::move(done), fail](bool ok) mutable {
    if (!ok) {
      fail(done);
      return;
    }
    get(release.archive + ".sig", 60, [this, release, downloaded, lock, done, fail](bool signedOk, std::string signature) mutable {
      if (!signedOk) {
        fail(done);
        return;
      }
      downloaded.signature = std::move(signature);
      proveAndSwap(release, downloaded, lock, std::move(done));
    });
  };
  struct Reading {
    static void next(Download* call) {
      g_input_stream_read_bytes_async(call->stream, pieceBytes, G_PRIORITY_DEFAULT, nullptr, piece, call);
    }
    static void end(Download* call, bool ok) {
      std::unique_ptr<Download> owned(call);
      if (call->file && std::fclose(call->file) != 0) ok = false;
      call->file = nullptr;
      if (call->alive.expired()) return;
      auto done = std::move(call->done);
      done(ok);
    }
    static void piece(GObject* source, GAsyncResult* result, gpointer data) {
      auto* call = static_cast<Download*>(data);
      GError* error = nullptr;
      GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
      if (error) g_error_free(error);
      if (!bytes || call->alive.expired()) {
        if (bytes) g_bytes_unref(bytes);
        end(call, false);
        return;
      }
      gsize size = 0;
      const void* data_ = g_bytes_get_data(bytes, &size);
      if (size == 0) {
        g_bytes_unref(bytes);
        end(call, call->expected < 0 || call->received == call->expected);
        return;
      }
      const bool written = std::fwrite(data_, 1, size, call->file) == size;
      g_bytes_unref(bytes);
      if (!written) {
        end(call, false);
        return;
      }
      call->received += static_cast<goffset>(size);
      if (call->expected > 0 && call->progress)
        call->progress(std::min(1.0, double(call->received) / double(call->expected)));
      next(call);
    }
  };
  soup_session_send_async(
      session_, message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<Download*>(data);
        GError* error = nullptr;
        call->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (error) g_error_free(error);
        if (!call->stream || !statusOk(call->message) || call->alive.expired()) {
          Reading::end(call, false);
          return;
        }
        call->expected = soup_message_headers_get_content_length(soup_message_get_response_headers(call->message));
        if (call->expected <= 0) call->expected = -1;
        Reading::next(call);
      },
      call);
}

void ReleaseTransfers::proveAndSwap(const Release& release, FolderSwap::Downloaded downloaded, std::shared_ptr<int> lock,
                                    Updater::Installed done) {
  struct Outcome {
    std::weak_ptr<bool> alive;
    Updater::Installed done;
    Result<void, FolderSwap::Refused> swapped;
    std::shared_ptr<int> lock;
  };
  auto* outcome = new Outcome{lifetime_.token(), std::move(done), {}, std::move(lock)};
  std::thread([outcome, release, downloaded = std::move(downloaded), key = settings_.publicKey, running = running_,
               halt = settings_.haltAt, noExchange = settings_.noExchange] {
    FolderSwap::Moves moves;
    if (noExchange) moves.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    moves.reached = [halt](const char* step) {
      if (!halt.empty() && halt == step) ::raise(SIGKILL);
    };
    outcome->swapped = FolderSwap::finish(release, downloaded, key, running, moves);
    // Back to the main loop with the outcome.
    g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
      std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
      outcome->lock.reset();
      if (outcome->alive.expired()) return G_SOURCE_REMOVE;
      if (!outcome->swapped)
        outcome->done(failureOf(outcome->swapped.error()));
      else
        outcome->done({});
      return G_SOURCE_REMOVE;
    }, outcome);
  }).detach();
}

}  // namespace tolva
