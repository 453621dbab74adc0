#pragma once
#include <filesystem>
#include <string>

namespace tolva::test {

// A stand-in for the engine's chrome-extension scheme, for tests of the API bridge only: serves the
// files of fixture folders by extension id, registered secure and CORS-enabled on the default web
// context. Call serve() before the first web view of the test process.
struct ExtensionSchemeForTests {
  static void serve(const std::string& extensionId, const std::filesystem::path& folder);
};

}  // namespace tolva::test
