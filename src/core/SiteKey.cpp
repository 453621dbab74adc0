/*
 * Lower-cases a host, strips its outer dots and splits it into labels, then looks for the longest
 * tail that the given test calls a public suffix. The answer is that tail plus the label before
 * it. isPublicSuffix is one such test, backed by a list that is loaded on first use and shared by
 * later calls.
 */
#include "core/SiteKey.h"

#include <libpsl.h>

#include <cctype>
#include <string>
#include <vector>

namespace tolva {
namespace {

const psl_ctx_t* suffixList() {
  // The system's newer list when there is one, else the copy built into libpsl; made once, read-only after.
  static const psl_ctx_t* ctx = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return ctx;
}

}  // namespace

bool isPublicSuffix(std::string_view name) {
  const psl_ctx_t* ctx = suffixList();
  if (!ctx || name.empty()) return false;
  std::string lowered(name);
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return psl_is_public_suffix2(ctx, lowered.c_str(), PSL_TYPE_ANY) != 0;
}

std::string siteKey(std::string_view host, const SuffixTest& isSuffix) {
  std::string h(host);
  for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t first = h.find_first_not_of('.');
  if (first == std::string::npos) return "";
  size_t last = h.find_last_not_of('.');
  h = h.substr(first, last - first + 1);

  if (h.find(':') != std::string::npos) return h;  // IPv6 literal

  std::vector<std::string> labels;
  size_t start = 0;
  while (start <= h.size()) {
    size_t dot = h.find('.', start);
    std::string label = h.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!label.empty()) labels.push_back(label);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  bool allDigits = true;
  for (const auto& label : labels)
    for (char c : label)
      if (c < '0' || c > '9') allDigits = false;
  if (labels.empty() || allDigits) return h;  // IPv4 address
  if (!isSuffix || labels.size() < 2) return h;
  // A suffix has no label in front to add, so it is its own site.
  if (isSuffix(h)) return h;

  auto joined = [&](size_t count) {
    std::string out;
    for (size_t i = labels.size() - count; i < labels.size(); ++i) {
      if (!out.empty()) out += '.';
      out += labels[i];
    }
    return out;
  };
  // Longest tail first: for a.b.co.uk, "b.co.uk" fails and "co.uk" passes, giving "b.co.uk".
  // Shortest first would stop at "uk" and merge all of co.uk.
  for (size_t k = labels.size() - 1; k >= 1; --k)
    if (isSuffix(joined(k))) return joined(k + 1);
  return h;
}

}  // namespace tolva
