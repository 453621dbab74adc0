#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

// The frames native hosts speak on their standard input and output: a 32-bit length in the machine's
// byte order, then that many bytes of JSON text. Bytes are fed in as they come; every whole frame comes
// out once, in order. A frame longer than the bound ends the stream: the host is broken or hostile.
class NativeMessageFrames {
 public:
  // What is sent to a host is at most 1 MiB. A host's replies have no limit of their own (password
  // managers answer with whole vaults); the 64 MiB bound only keeps a broken host from exhausting memory.
  static constexpr size_t longestToHost = 1024 * 1024;
  static constexpr size_t longestFromHost = 64 * 1024 * 1024;
  static constexpr const char* tooLong = "Message too long for a native host";

  explicit NativeMessageFrames(size_t longest = longestFromHost) : longest_(longest) {}

  // The messages the bytes complete. Text that is no JSON is dropped; the frames after it still count.
  std::vector<nlohmann::json> feed(std::string_view bytes);
  // A frame announced a length over the limit; nothing more comes out.
  bool overflowed() const { return overflowed_; }
  size_t buffered() const { return buffer_.size() - start_; }

  // The frame for a value; none (with the reason) when it is longer than `longest`.
  static std::optional<std::string> encode(const nlohmann::json& value, std::string* error = nullptr,
                                           size_t longest = longestToHost);

 private:
  size_t longest_;
  std::string buffer_;
  size_t start_ = 0;  // bytes before it are parsed already
  bool overflowed_ = false;
};

}  // namespace tolva
