#pragma once
#include <filesystem>
#include <string>

namespace tolva::test {

// Fixture folders served by extension id through the engine's chrome-extension scheme, for tests of the API
// bridge that run no engine: one more source of the scheme, beside the engines of other tests in the same
// process. Call serve() before the first web view of the test process.
struct ExtensionSchemeForTests {
  static void serve(const std::string& extensionId, const std::filesystem::path& folder);
};

}  // namespace tolva::test
