/*
 * Fetches the signed feed and installs a release while the main loop stays free. Each transfer
 * runs on its own thread and hands its answer back through g_main_context_invoke; the list of
 * running transfers changes there and not on the worker. The feed is parsed only after its
 * signature holds. An install locks and empties a work folder, downloads the archive and then its
 * signature, and ends in FolderSwap on another thread. Tokens of one lifetime tell late answers
 * that the object is gone, so it must be destroyed on the main loop, where those tokens are
 * tested.
 */
#include "updater/ReleaseTransfers.h"

#include <glib.h>
#include <unistd.h>
#include <libsoup/soup.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "updater/ReleaseFeed.h"
#include "updater/ReleaseSignature.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

constexpr unsigned feedSeconds = 12;
constexpr gsize pieceBytes = 1 << 16;

// Any 2xx passes. The error page of a 404 is a readable body too, and without this test it would
// be taken for the answer.
bool statusOk(SoupMessage* message) {
  const guint status = soup_message_get_status(message);
  return status >= 200 && status <= 299;
}

// Null when the address does not parse, which the caller has to test. The session's cache is
// switched off for the message, so an old stored answer is not served.
SoupMessage* freshGet(const std::string& address) {
  SoupMessage* message = soup_message_new("GET", address.c_str());
  if (message) soup_message_disable_feature(message, SOUP_TYPE_CACHE);
  return message;
}

}  // namespace

// One transfer, read on a thread of its own with a session of its own, so that neither a slow nor an endless
// server holds up the window; never more than `limit` bytes are read, kept or written.
struct ReleaseTransfers::Transfer {
  enum class Outcome { whole, failed, oversized };
  std::string address;
  std::int64_t limit = 0;
  bool exact = false;  // the limit is the body's stated size: anything else is not it
  // Made with the transfer, so it can be cancelled even before the worker has begun.
  GCancellable* cancel = g_cancellable_new();
  FILE* file = nullptr;  // the body goes here; without one it is kept in `body`
  std::string body;
  Outcome outcome = Outcome::failed;
  std::function<void(std::int64_t received, std::int64_t expected)> progress;  // on the worker thread
  // Closes the file of a transfer that did not end whole; read() clears the pointer when it closes
  // the file itself.
  ~Transfer() {
    if (file) std::fclose(file);
    g_object_unref(cancel);
  }

  void run() {
    // The worker brings its own context, so the session's sources do not land on the main loop.
    // The session has to be gone before the context is popped and released below.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // The 60 seconds bound a single wait on the socket, not the whole transfer; the deadline in
    // start() does that.
    SoupSession* session = soup_session_new_with_options("timeout", 60u, "user-agent", "Tolva updater", nullptr);
    SoupMessage* message = freshGet(address);
    GInputStream* in = message ? soup_session_send(session, message, cancel, nullptr) : nullptr;
    // The outcome stays failed when the address does not parse, the request fails or the status is
    // not 2xx.
    if (in && statusOk(message)) outcome = read(in, soup_message_headers_get_content_length(
                                                        soup_message_get_response_headers(message)));
    if (in) {
      g_input_stream_close(in, nullptr, nullptr);
      g_object_unref(in);
    }
    if (message) g_object_unref(message);
    soup_session_abort(session);
    g_object_unref(session);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  Outcome read(GInputStream* in, goffset stated) {
    // A stated length past the bound is refused before a byte is read.
    if (stated > limit) return Outcome::oversized;
    // A missing length reads as 0 and becomes -1, meaning unknown: the comparison at the end is
    // then skipped and progress gets no total.
    const std::int64_t expected = stated > 0 ? stated : -1;
    std::vector<char> piece(pieceBytes);
    std::int64_t received = 0;
    for (;;) {
      const gssize n = g_input_stream_read(in, piece.data(), piece.size(), cancel, nullptr);
      if (n < 0) return Outcome::failed;
      if (n == 0) break;
      received += n;
      // Tested before the piece is stored, so what is kept stays within the limit. A body of
      // exactly the limit still passes.
      if (received > limit) return Outcome::oversized;
      if (!file)
        body.append(piece.data(), size_t(n));
      else if (std::fwrite(piece.data(), 1, size_t(n), file) != size_t(n))
        return Outcome::failed;
      if (progress) progress(received, expected);
    }
    // A connection cut early can look like a normal end, so the count is held against the stated
    // length.
    if (expected >= 0 && received != expected) return Outcome::failed;
    if (exact && received != limit) return Outcome::failed;
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here. The
    // pointer is cleared before the call, which keeps the destructor from closing the file twice.
    if (file && std::fclose(std::exchange(file, nullptr)) != 0) return Outcome::failed;
    return Outcome::whole;
  }
};

ReleaseTransfers::ReleaseTransfers(Settings settings, InstalledCopy running)
    : settings_(std::move(settings)), running_(std::move(running)) {}

ReleaseTransfers::~ReleaseTransfers() {
  // Ended first, so that an answer already queued for the main loop finds its token expired and
  // does not touch this object.
  lifetime_.end();
  // Transfers still running stop at their next read; their answers find no one.
  for (GCancellable* cancel : running_transfers_) {
    g_cancellable_cancel(cancel);
    g_object_unref(cancel);
  }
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
  // Works on copies and does not need this object alive, unlike fetch and install, which capture
  // it.
  services.removeOldCopy = [running = running_, halt = settings_.haltAt] {
    running.removeLeftoverOldCopy([halt](const char* step) {
      if (!halt.empty() && halt == step) ::raise(SIGKILL);
    });
    FolderSwap::removeStaleWorkFolders(running);
  };
  return services;
}

void ReleaseTransfers::start(std::shared_ptr<Transfer> transfer, unsigned seconds, std::function<void(Transfer&)> done) {
  struct Answer {
    std::weak_ptr<bool> alive;
    std::shared_ptr<Transfer> transfer;
    std::function<void(Transfer&)> done;
    ReleaseTransfers* owner;
    guint deadline = 0;
  };
  // Passed raw through the thread and the C callback; the unique_ptr in the main loop's function
  // takes it over and frees it.
  auto* answer = new Answer{lifetime_.token(), transfer, std::move(done), this, 0};
  // The list holds a reference of its own, dropped either when the answer arrives or in the
  // destructor.
  running_transfers_.push_back(G_CANCELLABLE(g_object_ref(transfer->cancel)));
  if (seconds) {
    // Also a server that trickles forever ends: the whole transfer has its time.
    GCancellable* cancel = G_CANCELLABLE(g_object_ref(transfer->cancel));
    // The source owns the extra reference to the cancellable, and g_object_unref drops it
    // whichever way the source ends.
    answer->deadline = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, seconds,
        [](gpointer data) -> gboolean {
          g_cancellable_cancel(static_cast<GCancellable*>(data));
          return G_SOURCE_REMOVE;
        },
        cancel, g_object_unref);
  }
  // Detached, so the destructor does not wait for the network. The answer keeps the transfer alive
  // until the worker is through.
  std::thread([answer] {
    answer->transfer->run();
    g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
      std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
      // Has to come before any use of the owner, which may be destroyed by now.
      if (answer->alive.expired()) return G_SOURCE_REMOVE;
      if (answer->deadline) g_source_remove(answer->deadline);
      auto& list = answer->owner->running_transfers_;
      for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == answer->transfer->cancel) {
          g_object_unref(*it);
          list.erase(it);
          break;
        }
      // Called after the entry has left the list, because it may start the next transfer, which
      // adds to the same list.
      answer->done(*answer->transfer);
      return G_SOURCE_REMOVE;
    }, answer);
  }).detach();
}

void ReleaseTransfers::get(const std::string& address, unsigned timeout, std::int64_t limit,
                           std::function<void(Got, std::string)> done) {
  auto transfer = std::make_shared<Transfer>();
  transfer->address = address;
  transfer->limit = limit;
  start(transfer, timeout, [done = std::move(done)](Transfer& t) {
    using Outcome = Transfer::Outcome;
    // A partial body stays behind: anything but a whole transfer hands on an empty string.
    done(t.outcome == Outcome::whole ? Got::whole : t.outcome == Outcome::oversized ? Got::oversized : Got::failed,
         t.outcome == Outcome::whole ? std::move(t.body) : std::string());
  });
}

Updater::Failure ReleaseTransfers::failureOf(FolderSwap::Refused refused) {
  using Refused = FolderSwap::Refused;
  using Failure = Updater::Failure;
  // There is no default, so the compiler can warn when a new refusal has no case; the last return
  // covers a value outside the enum.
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
  get(address, feedSeconds, feedBytes, [this, address, done = std::move(done)](Got got, std::string body) {
    if (got != Got::whole) {
      done(got == Got::oversized ? Failure::oversized : Failure::unreachable);
      return;
    }
    // The feed counts only with a good signature beside it: a feed that is not what it says is nothing.
    get(address + ".sig", feedSeconds, signatureBytes,
        [this, address, body = std::move(body), done](Got signedGot, std::string signature) {
          if (signedGot == Got::oversized) {
            done(Failure::oversized);
            return;
          }
          // The signature covers the exact bytes received, so it is checked before anything
          // interprets them. A signature that could not be fetched counts as an unsigned feed, not
          // as an unreachable one.
          if (signedGot != Got::whole || !ReleaseSignature::verify(settings_.publicKey, body, signature)) {
            done(Failure::unsignedFeed);
            return;
          }
          // The host comes from the address the feed was fetched from, and the addresses inside
          // the feed are held to it.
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
  // Asked before any folder is made or byte loaded, so a copy that cannot be replaced costs no
  // download.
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
  // The callbacks and the worker share the lock, and the last holder closes the descriptor.
  // Whichever way the install ends, the lock goes with it.
  auto lock = std::shared_ptr<int>(new int(held), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  // What an earlier attempt left in it.
  for (const auto& item : fs::directory_iterator(work, ec)) fs::remove_all(item.path(), ec);
  // The signature stays empty until its own transfer is in.
  FolderSwap::Downloaded downloaded{work, work / FolderSwap::archiveName, {}};
  auto transfer = std::make_shared<Transfer>();
  transfer->address = release.archive;
  // The size the signed feed states, exactly; without one, no more than any release of ours can be.
  transfer->limit = release.length.value_or(archiveBytes);
  // With a stated length of 5000000, a body of 4999999 bytes ends as failed and one of 5000001 as
  // oversized.
  transfer->exact = release.length.has_value();
  transfer->file = std::fopen(downloaded.archive.c_str(), "wb");
  if (!transfer->file) {
    fs::remove_all(work, ec);
    done(Failure::notPlaced);
    return;
  }
  if (progress) {
    // From the worker: a share of the whole, handed to the main loop when it moves by a hundredth.
    struct Moved {
      std::weak_ptr<bool> alive;
      std::function<void(double)> progress;
      // Read and written on the worker only; -1 lets the first 0 through.
      int last = -1;
    };
    auto moved = std::make_shared<Moved>(Moved{lifetime_.token(), std::move(progress)});
    transfer->progress = [moved, limit = transfer->limit, exact = transfer->exact](std::int64_t received,
                                                                                  std::int64_t expected) {
      const std::int64_t whole = exact ? limit : expected;
      // Without a known total there is no share to tell, so progress stays silent.
      if (whole <= 0) return;
      // 3400000 of 5000000 bytes gives 68 and is told as 0.68. Pieces that stay on the same
      // hundredth are dropped, so a download queues at most 101 calls.
      const int hundredths = int(std::min<std::int64_t>(100, received * 100 / whole));
      if (hundredths == moved->last) return;
      moved->last = hundredths;
      auto* call = new std::pair<std::shared_ptr<Moved>, double>(moved, hundredths / 100.0);
      g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
        std::unique_ptr<std::pair<std::shared_ptr<Moved>, double>> call(
            static_cast<std::pair<std::shared_ptr<Moved>, double>*>(data));
        if (!call->first->alive.expired()) call->first->progress(call->second);
        return G_SOURCE_REMOVE;
      }, call);
    };
  }
  // Empties the disk before telling, so the listener finds the work folder already removed. It
  // holds the path by value because it runs long after install() has returned.
  auto fail = [work](Updater::Installed& done, Failure failure) {
    std::error_code ec;
    fs::remove_all(work, ec);
    done(failure);
  };
  // Once the archive is whole: its signature, then the checks and the swap off the main loop.
  start(transfer, 0, [this, release, downloaded, lock, done = std::move(done), fail](Transfer& t) mutable {
    if (t.outcome != Transfer::Outcome::whole) {
      fail(done, t.outcome == Transfer::Outcome::oversized ? Failure::oversized : Failure::download);
      return;
    }
    get(release.archive + ".sig", 60, signatureBytes,
        [this, release, downloaded, lock, done, fail](Got got, std::string signature) mutable {
          if (got != Got::whole) {
            fail(done, got == Got::oversized ? Failure::oversized : Failure::download);
            return;
          }
          downloaded.signature = std::move(signature);
          proveAndSwap(release, downloaded, lock, std::move(done));
        });
  });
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
  // The worker gets copies of the key, the running copy and the settings, so it can finish the
  // swap after this object is destroyed.
  std::thread([outcome, release, downloaded = std::move(downloaded), key = settings_.publicKey, running = running_,
               halt = settings_.haltAt, noExchange = settings_.noExchange] {
    FolderSwap::Moves moves;
    // EINVAL is what Linux answers when a file system does not support exchanging two paths.
    if (noExchange) moves.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    moves.reached = [halt](const char* step) {
      if (!halt.empty() && halt == step) ::raise(SIGKILL);
    };
    outcome->swapped = FolderSwap::finish(release, downloaded, key, running, moves);
    // Back to the main loop with the outcome.
    g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
      std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
      // Released before the listener hears, so a new install begun from there can take the lock;
      // it is released as well when the object is gone.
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
