/*
 * Cuts a byte stream into length-prefixed JSON messages and builds such frames for the other
 * direction. An unfinished frame waits in the buffer between calls to feed, while encode shares no
 * state with it.
 */
#include "extensions/NativeMessageFrames.h"

#include <cstring>

#include "core/JsonText.h"

namespace tolva {

std::vector<nlohmann::json> NativeMessageFrames::feed(std::string_view bytes) {
  std::vector<nlohmann::json> out;
  if (overflowed_) return out;
  buffer_.append(bytes);
  while (buffer_.size() - start_ >= 4) {
    uint32_t length = 0;
    std::memcpy(&length, buffer_.data() + start_, 4);
    // Judged from the header alone, before the body is waited for; a length equal to the bound
    // still passes.
    if (length > longest_) {
      overflowed_ = true;
      buffer_.clear();
      start_ = 0;
      return out;
    }
    if (buffer_.size() - start_ - 4 < length) break;
    auto value = JsonText::parse(std::string_view(buffer_).substr(start_ + 4, length));
    // After a 10-byte body start_ is 14; three bytes behind it are no full header and wait.
    start_ += 4 + size_t(length);
    if (!value.is_discarded()) out.push_back(std::move(value));
  }
  // Whole frames go from the front at once, so a burst costs one move.
  if (start_) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return out;
}

std::optional<std::string> NativeMessageFrames::encode(const nlohmann::json& value, std::string* error,
                                                       size_t longest) {
  std::string text;
  try {
    // Strict handling throws on invalid UTF-8.
    text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  if (text.size() > longest) {
    if (error) *error = tooLong;
    return std::nullopt;
  }
  const uint32_t length = static_cast<uint32_t>(text.size());
  std::string frame(4, '\0');
  std::memcpy(frame.data(), &length, 4);
  return frame + text;
}

}  // namespace tolva
