#pragma once
#include <functional>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace tolva::test {

// A local HTTP server on 127.0.0.1 (a free port), served from the default main context: pages load
// while the test iterates the loop (TestLoop::runUntil). In the https mode it serves over TLS with a
// self-signed certificate for 127.0.0.1 made when the server starts.
class TestServer {
 public:
  enum class Mode { http, https };

  struct Reply {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::map<std::string, std::string> headers;
  };
  struct Request {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::map<std::string, std::string> headers;  // names lower-cased
  };
  using Handler = std::function<Reply(const Request&)>;

  TestServer();
  explicit TestServer(Mode mode);
  // Plain http on another address of the loopback range (e.g. "127.0.0.2"), for a site that is not
  // 127.0.0.1 or localhost, which filter lists treat as special.
  explicit TestServer(const std::string& loopbackAddress);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void page(const std::string& path, std::string html);
  void file(const std::string& path, std::string contentType, std::string body);
  void handle(const std::string& path, Handler handler);
  // Serves `reply` slowly: its headers (with the whole body's length) and the first `sentFirst` bytes at
  // once, the rest only after `release(path)`, as a large file arrives over a slow line.
  void holdBack(const std::string& path, Reply reply, size_t sentFirst);
  void release(const std::string& path);
  // A page behind HTTP Basic sign-in: the html for this name and password, 401 with the realm otherwise.
  void signInPage(const std::string& path, const std::string& realm, const std::string& user,
                  const std::string& password, std::string html);

  std::string url(const std::string& path = "/") const;  // http(s)://<address>:<port><path>
  unsigned port() const { return port_; }
  int hits(const std::string& path) const;
  // The https mode's certificate (DER); empty in the http mode.
  const std::vector<std::uint8_t>& certificate() const { return certificate_; }

 private:
  static void callback(SoupServer*, SoupServerMessage*, const char*, struct _GHashTable*, void*);
  SoupServer* server_ = nullptr;
  TestServer(Mode mode, const std::string& host);
  unsigned port_ = 0;
  Mode mode_ = Mode::http;
  std::string address_ = "127.0.0.1";
  std::vector<std::uint8_t> certificate_;
  std::map<std::string, Handler> routes_;
  std::map<std::string, int> hits_;
  struct HeldBack {
    Reply reply;
    size_t sentFirst = 0;
    bool released = false;
    std::vector<SoupServerMessage*> waiting;  // referenced until released
  };
  std::map<std::string, HeldBack> heldBack_;
};

}  // namespace tolva::test
