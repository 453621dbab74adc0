#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// Chrome's URL match pattern: "<all_urls>" or <scheme>://<host>[:<port>]<path>. The scheme "*" stands for
// http and https; the host "*" for any host and "*.example.com" for that host and its subdomains; "*" in
// the path for any run of characters (the path is matched with the query, never the fragment). A pattern
// without a port matches every port.
class MatchPattern {
 public:
  // nullopt for a malformed pattern; error (when given) says why.
  static std::optional<MatchPattern> parse(std::string_view text, std::string* error = nullptr);
  static MatchPattern allUrls();

  bool matches(std::string_view url) const;
  // Every URL the other pattern matches, this one matches too.
  bool contains(const MatchPattern& other) const;
  // The pattern reaches every host: "<all_urls>" or the host "*".
  bool matchesAllHosts() const {
    return allUrls_ || (anyHost_ && host_.empty() && scheme_ != "file" && scheme_ != "urn");
  }
  bool matchesAllUrls() const { return allUrls_; }

  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // "*" for http and https; empty for <all_urls>
  // The host without its "*." (empty for "*", "<all_urls>" and file patterns).
  const std::string& host() const { return host_; }
  bool matchesSubdomains() const { return anyHost_; }
  const std::string& path() const { return path_; }

  // The lower-case host of an absolute URL, empty when it has none.
  static std::string hostOf(std::string_view url);

  // The schemes "<all_urls>" reaches.
  static bool webScheme(std::string_view scheme);

  bool operator==(const MatchPattern& other) const { return text_ == other.text_; }

 private:
  MatchPattern() = default;
  std::string text_;
  bool allUrls_ = false;
  std::string scheme_;
  std::string host_;
  bool anyHost_ = false;  // "*" or "*." before the host
  std::optional<int> port_;
  std::string path_;
};

}  // namespace tolva
