/*
 * Fetches an address into memory with libsoup, without blocking and under a byte cap. Each request
 * is a heap-allocated Call that travels as the callbacks' user data: sent takes the response, then
 * next and piece alternate until the stream ends, fails or passes the cap. Each of these paths
 * closes in finish, which frees the Call.
 */
#include "extensions/StoreTransfer.h"

#include <libsoup/soup.h>

#include <memory>

namespace tolva {

namespace {
constexpr gsize pieceBytes = 1 << 16;
}

struct StoreTransfer::Call {
  // Expires with the StoreTransfer, after which done is no longer run.
  std::weak_ptr<bool> alive;
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  std::size_t maxBytes = 0;
  Result result;
  Done done;
  ~Call() {
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
  }

  // Takes ownership back and deletes the Call on return, so callers must not touch it afterwards.
  static void finish(Call* raw) {
    std::unique_ptr<Call> call(raw);
    if (call->alive.expired()) return;
    auto done = std::move(call->done);
    done(std::move(call->result));
  }
  static void fail(Call* call, GError* error) {
    // Also resets a response that broke off midway, so a partial body is never taken for a whole
    // one.
    call->result.reached = false;
    call->result.body.clear();
    if (error) {
      call->result.error = error->message;
      g_error_free(error);
    }
    finish(call);
  }
  static void next(Call* call) {
    g_input_stream_read_bytes_async(call->stream, pieceBytes, G_PRIORITY_DEFAULT, nullptr, piece, call);
  }
  static void piece(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!bytes) return fail(call, error);
    if (call->alive.expired()) {
      g_bytes_unref(bytes);
      return finish(call);
    }
    gsize size = 0;
    const auto* data8 = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty piece marks the end of the stream, so the body is complete.
    if (size == 0) {
      g_bytes_unref(bytes);
      return finish(call);
    }
    // Checked before appending: with a cap of 100000, 65536 bytes held and 40000 more make 105536,
    // and the download stops.
    if (call->result.body.size() + size > call->maxBytes) {
      g_bytes_unref(bytes);
      call->result.tooLarge = true;
      call->result.body.clear();
      return finish(call);
    }
    call->result.body.append(data8, size);
    g_bytes_unref(bytes);
    next(call);
  }
  static void sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    call->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!call->stream) return fail(call, error);
    call->result.reached = true;
    call->result.status = static_cast<int>(soup_message_get_status(call->message));
    // A length announced over the cap is refused before a byte is read.
    const goffset announced = soup_message_headers_get_content_length(soup_message_get_response_headers(call->message));
    // The length is 0 when none was announced, so the running check in piece is still needed.
    if (announced > 0 && static_cast<std::uint64_t>(announced) > call->maxBytes) {
      call->result.tooLarge = true;
      return finish(call);
    }
    next(call);
  }
};

StoreTransfer::StoreTransfer() {
  session_ = soup_session_new_with_options("timeout", 60u, "user-agent", "Tolva", nullptr);
}

StoreTransfer::~StoreTransfer() {
  // Ended before the abort, so that callbacks of cancelled requests find an expired token and only
  // free their Call.
  lifetime_.end();
  soup_session_abort(session_);
  g_object_unref(session_);
}

void StoreTransfer::get(const std::string& address, std::size_t maxBytes, Done done) {
  SoupMessage* message = soup_message_new("GET", address.c_str());
  // An address that can't be parsed is answered at once, before get returns.
  if (!message) {
    Result result;
    result.error = "not an address";
    done(std::move(result));
    return;
  }
  soup_message_disable_feature(message, SOUP_TYPE_CACHE);
  auto* call = new Call;
  call->alive = lifetime_.token();
  call->message = message;
  call->maxBytes = maxBytes;
  call->done = std::move(done);
  soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, nullptr, &Call::sent, call);
}

}  // namespace tolva
