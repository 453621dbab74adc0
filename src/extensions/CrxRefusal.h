#pragma once
#include <string>

namespace tolva {

// Why a store package was not installed, with the sentence shown to the person who asked for it.
struct CrxRefusal {
  enum class Kind {
    download,         // the store answered with a status outside 200–299
    notAnID,          // no extension id in what was given
    empty,            // the store answered with nothing
    notCrx,           // not a CRX3 package
    unsignedOrWrong,  // no signature by the extension's own key holds
    unpack,           // the archive inside breaks a rule or does not unpack
    tooLarge,         // the download passed the size cap
    transport,        // the connection failed; detail says how
    files,            // the extensions folder could not be written
    busy,             // an install of the same extension is running
  };
  Kind kind = Kind::notCrx;
  int status = 0;      // for download
  std::string detail;  // for transport and files

  static CrxRefusal of(Kind kind) { return CrxRefusal{kind, 0, {}}; }
  std::string text() const;
  bool operator==(const CrxRefusal& other) const { return kind == other.kind && status == other.status; }
};

}  // namespace tolva
