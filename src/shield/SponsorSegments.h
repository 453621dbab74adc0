#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Lifetime.h"

typedef struct _SoupSession SoupSession;

namespace tolva {

// The crowd-sourced skip segments of video-site videos, from the public segments service. The service
// only ever sees the first four hex digits of the id's SHA-256; the answer for every video sharing them is
// filtered here. One instance serves every tab: answers stay for the run, and identical calls that overlap
// share one request.
class SponsorSegments {
 public:
  struct Segment {
    double start = 0;
    double end = 0;
    std::string category;
    bool operator==(const Segment&) const = default;
  };
  // What came back over the wire: the HTTP status and body, or nothing on a transport error or timeout.
  struct Response {
    int status = 0;
    std::string body;
  };
  struct Request {
    std::string url;
    std::map<std::string, std::string> headers;
  };
  using Done = std::function<void(const std::vector<Segment>&)>;
  // Sends one GET; `done` hears once, on the main loop.
  using Transport = std::function<void(const Request&, std::function<void(std::optional<Response>)> done)>;

  // `origin`: the service's scheme and host (a setting). No transport: libsoup on the main loop.
  explicit SponsorSegments(std::string origin, Transport transport = {});
  ~SponsorSegments();
  SponsorSegments(const SponsorSegments&) = delete;
  SponsorSegments& operator=(const SponsorSegments&) = delete;

  // The video's segments of these categories, sorted by start; empty on any failure. Asynchronous:
  // `done` hears once, possibly at once (an answer already known, or input that needs no request).
  void segments(const std::string& videoID, const std::set<std::string>& categories, Done done);

  // The video id, "|", the categories in ascending order joined by ",".
  static std::string requestKey(const std::string& videoID, const std::set<std::string>& categories);
  // The first four lower-case hex digits of the id's SHA-256.
  static std::string hashPrefix(const std::string& videoID);
  static Request request(const std::string& origin, const std::string& videoID,
                         const std::set<std::string>& categories);
  // The requested video's well-formed segments of the requested categories, sorted by start (stable);
  // none when the body is not the expected array.
  static std::optional<std::vector<Segment>> parse(const std::string& body, const std::string& videoID,
                                                   const std::set<std::string>& categories);

  std::size_t requestsSent() const { return sent_; }
  const std::string& origin() const { return origin_; }

  static constexpr const char* originKey = "sponsorblock.server";
  static constexpr const char* defaultOrigin = "https://sponsor.ajay.app";
  static constexpr unsigned timeoutSeconds = 12;

 private:
  void fetch(const std::string& key, const std::string& videoID, const std::set<std::string>& categories);
  void sendWithSoup(const Request& request, std::function<void(std::optional<Response>)> done);

  std::string origin_;
  Transport transport_;
  SoupSession* session_ = nullptr;
  std::map<std::string, std::vector<Segment>> cache_;
  std::map<std::string, std::vector<Done>> inflight_;
  std::size_t sent_ = 0;
  Lifetime lifetime_;
};

}  // namespace tolva
