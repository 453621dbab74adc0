// A store package as a server sends it: the CRX3 prefix, the protocol-buffer header and its proofs; when
// it opens, the archive is unpacked into a scratch folder under the caps.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../FuzzTarget.h"
#include "extensions/CrxPackage.h"

TOLVA_FUZZ_TARGET("crx") {
  using namespace tolva;
  for (const auto& field : CrxPackage::fields(bytes)) (void)field;
  // The id of the first key the header holds, so a package signed by any key can get past the id check.
  std::string id = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  if (bytes.size() >= CrxPackage::prefixSize) {
    for (const auto& [number, proof] : CrxPackage::fields(bytes.substr(CrxPackage::prefixSize))) {
      if (number != CrxPackage::rsaProofField) continue;
      for (const auto& [inner, value] : CrxPackage::fields(proof))
        if (inner == CrxPackage::proofKeyField) id = CrxPackage::idFromKey(value);
      break;
    }
  }
  auto opened = CrxPackage::open(bytes, id);
  if (!opened.ok()) return;
  static const std::filesystem::path scratch = [] {
    auto folder = std::filesystem::temp_directory_path() / ("tolva-fuzz-crx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
  }();
  const auto destination = scratch / "unpacked";
  CrxPackage::unpack(*opened, destination);
  std::error_code ec;
  std::filesystem::remove_all(destination, ec);
}
