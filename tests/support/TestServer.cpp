/*
 * Runs a libsoup server on a loopback address and answers requests from tables the test fills by
 * path. Requests arrive in callback while the main loop runs: it copies the request, counts the
 * hit, then looks for a held-back reply before an ordinary route, and answers 404 when there is
 * neither. A held-back reply stays open until release sends the rest of its body. The tables have
 * no lock, so tests should change them on the thread that runs the loop.
 */
#include "TestServer.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "TestCertificate.h"

namespace tolva::test {

TestServer::TestServer() : TestServer(Mode::http) {}

TestServer::TestServer(const std::string& loopbackAddress) : TestServer(Mode::http, loopbackAddress) {}

TestServer::TestServer(Mode mode) : TestServer(mode, "127.0.0.1") {}

TestServer::TestServer(Mode mode, const std::string& host) : mode_(mode), address_(host) {
  if (mode == Mode::https) {
    TestCertificate::Fields fields;
    fields.commonName = "127.0.0.1";
    fields.organisation = "Tolva Test Server";
    TestCertificate made(fields);
    GError* problem = nullptr;
    // The certificate and its private key are passed as one PEM text, since the server needs both
    // to speak TLS.
    GTlsCertificate* tls = g_tls_certificate_new_from_pem((made.certificatePem + made.keyPem).c_str(), -1, &problem);
    if (!tls) {
      std::string message = problem ? problem->message : "unknown";
      g_clear_error(&problem);
      throw std::runtime_error("test certificate refused: " + message);
    }
    certificate_ = made.der;
    server_ = soup_server_new("tls-certificate", tls, nullptr);
    g_object_unref(tls);
  } else {
    server_ = soup_server_new(nullptr, nullptr);
  }
  // A null path makes this the handler for all paths, so the choice of route is made in callback.
  // The server keeps a bare pointer to this object, which therefore must stay at its address.
  soup_server_add_handler(server_, nullptr, &TestServer::callback, this, nullptr);
  GError* error = nullptr;
  GInetAddress* loopback = g_inet_address_new_from_string(address_.c_str());
  if (!loopback || !g_inet_address_get_is_loopback(loopback)) {
    if (loopback) g_object_unref(loopback);
    throw std::runtime_error("test server listens on the loopback range only, not " + address_);
  }
  // Port 0 lets the system pick a free port; the real number is read back below, once the server
  // listens.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  const auto options = static_cast<SoupServerListenOptions>(mode == Mode::https ? SOUP_SERVER_LISTEN_HTTPS : 0);
  bool ok = soup_server_listen(server_, address, options, &error);
  g_object_unref(address);
  if (!ok) {
    std::string message = error ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("test server cannot listen: " + message);
  }
  GSList* uris = soup_server_get_uris(server_);
  port_ = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

TestServer::~TestServer() {
  // Replies never released still hold a reference to their message, which is given up here before
  // the server goes.
  for (auto& [path, held] : heldBack_)
    for (SoupServerMessage* msg : held.waiting) g_object_unref(msg);
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void TestServer::page(const std::string& path, std::string html) {
  file(path, "text/html; charset=utf-8", std::move(html));
}

void TestServer::file(const std::string& path, std::string contentType, std::string body) {
  // The type and body are copied into the handler, so the page can be served any number of times
  // after the caller's strings are gone.
  handle(path, [contentType, body](const Request&) {
    Reply r;
    r.contentType = contentType;
    r.body = body;
    return r;
  });
}

// Setting a path again replaces its earlier handler. Paths match exactly and without the query,
// which a handler finds in the request.
void TestServer::handle(const std::string& path, Handler handler) { routes_[path] = std::move(handler); }

void TestServer::holdBack(const std::string& path, Reply reply, size_t sentFirst) {
  // A count beyond the end is cut to the body's length, so the later substr starts inside the body
  // or at its end.
  const size_t first = std::min(sentFirst, reply.body.size());
  heldBack_[path] = HeldBack{std::move(reply), first, false, {}};
}

void TestServer::release(const std::string& path) {
  auto it = heldBack_.find(path);
  if (it == heldBack_.end()) return;
  HeldBack& held = it->second;
  // Requests that come after this get the whole body at once.
  held.released = true;
  // For a body of 10 bytes with 4 sent first, this is the last 6.
  const std::string rest = held.reply.body.substr(held.sentFirst);
  for (SoupServerMessage* msg : held.waiting) {
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    soup_message_body_append(body, SOUP_MEMORY_COPY, rest.data(), rest.size());
    soup_message_body_complete(body);
    // The server paused the message when it ran out of body to send.
    soup_server_message_unpause(msg);
    g_object_unref(msg);
  }
  held.waiting.clear();
}

void TestServer::signInPage(const std::string& path, const std::string& realm, const std::string& user,
                            const std::string& password, std::string html) {
  // The expected header is the word Basic and the base64 of name and password: "user:pass" becomes
  // "Basic dXNlcjpwYXNz". It is compared as a whole, so another spelling of "Basic" gets the 401
  // as well.
  const std::string pair = user + ":" + password;
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
  const std::string expected = std::string("Basic ") + encoded;
  g_free(encoded);
  handle(path, [expected, realm, html = std::move(html)](const Request& request) {
    Reply reply;
    auto given = request.headers.find("authorization");
    if (given != request.headers.end() && given->second == expected) {
      reply.body = html;
      return reply;
    }
    reply.status = 401;
    reply.headers["WWW-Authenticate"] = "Basic realm=\"" + realm + "\"";
    reply.body = "<title>Refused</title>";
    return reply;
  });
}

std::string TestServer::url(const std::string& path) const {
  return std::string(mode_ == Mode::https ? "https" : "http") + "://" + address_ + ":" + std::to_string(port_) + path;
}

int TestServer::hits(const std::string& path) const {
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void TestServer::callback(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, void* data) {
  auto* self = static_cast<TestServer*>(data);
  Request request;
  request.method = soup_server_message_get_method(msg);
  request.path = path;
  GUri* uri = soup_server_message_get_uri(msg);
  // Without a query the pointer is null, and the request's query stays empty.
  if (const char* q = g_uri_get_query(uri)) request.query = q;
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  if (body && body->length > 0) request.body.assign(body->data, static_cast<size_t>(body->length));
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char *name, *value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string key = name;
    // Handlers can then look a header up by one spelling. The unsigned char matters because
    // tolower is undefined for negative values.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    // When a header is sent twice, the last value stays.
    request.headers[key] = value;
  }
  // Counted before the path is looked up, so requests answered with 404 and held-back ones count
  // too.
  self->hits_[request.path]++;
  if (auto held = self->heldBack_.find(request.path); held != self->heldBack_.end()) {
    HeldBack& h = held->second;
    soup_server_message_set_status(msg, static_cast<guint>(h.reply.status), nullptr);
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : h.reply.headers) soup_message_headers_replace(out, k.c_str(), v.c_str());
    soup_message_headers_set_content_type(out, h.reply.contentType.c_str(), nullptr);
    // The length announced is the whole body's, even when only its start is sent now, so the
    // client knows that more is to come.
    soup_message_headers_set_content_length(out, static_cast<goffset>(h.reply.body.size()));
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    const size_t now = h.released ? h.reply.body.size() : h.sentFirst;
    soup_message_body_append(body, SOUP_MEMORY_COPY, h.reply.body.data(), now);
    // An unfinished body keeps the message open. The extra reference keeps it alive until release
    // or the destructor drops it.
    if (h.released) soup_message_body_complete(body);
    else h.waiting.push_back(static_cast<SoupServerMessage*>(g_object_ref(msg)));
    return;
  }
  auto it = self->routes_.find(request.path);
  if (it == self->routes_.end()) {
    soup_server_message_set_status(msg, 404, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "not found", 9);
    return;
  }
  Reply reply = it->second(request);
  soup_server_message_set_status(msg, static_cast<guint>(reply.status), nullptr);
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  for (const auto& [k, v] : reply.headers) soup_message_headers_replace(out, k.c_str(), v.c_str());
  // Set after the reply's own headers, so contentType wins over a Content-Type among them.
  soup_server_message_set_response(msg, reply.contentType.c_str(), SOUP_MEMORY_COPY, reply.body.data(),
                                   reply.body.size());
}

}  // namespace tolva::test
