#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tolva {

// Answers whether a dotted, lower-case name is a public suffix ("com", "co.uk", "github.io").
using SuffixTest = std::function<bool(std::string_view)>;

// A host reduced to its registrable site: the longest public suffix the test accepts plus one label.
// IP literals and hosts the test knows nothing of come back lower-cased and trimmed of dots. Without a
// test every host is its own site.
std::string siteKey(std::string_view host, const SuffixTest& isSuffix = {});

// The public-suffix test of the Public Suffix List (libpsl), private section included, so that sites
// under a shared hosting suffix (a.github.io, b.github.io) stay apart.
bool isPublicSuffix(std::string_view name);

}  // namespace tolva
