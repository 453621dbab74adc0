#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "passwords/Login.h"

namespace tolva {

// Password exports as other browsers and managers write them: comma-separated, a header line naming
// the address, user-name and password columns.
struct CsvImport {
  using Row = std::vector<std::string>;

  // An export file's text: a regular file only (a FIFO picked in the file chooser must not hold the
  // program), of a size an export can have, in UTF-8.
  static Result<std::string> readFile(const std::filesystem::path& file);

  // Rows of fields: quoted fields may hold commas, doubled quotes and line breaks; LF, CR LF and CR end
  // a row; rows with no text at all are dropped; a leading byte-order mark is ignored.
  static std::vector<Row> rows(const std::string& text);
  // Index of the first header cell equal to one of the names.
  static std::optional<std::size_t> columnIndex(const std::vector<std::string>& names, const Row& header);
  // The store's host for a typed or exported site address; "" when it has none.
  static std::string hostFromAddress(const std::string& address);

  // What a text would store, without touching the keyring. Later rows of one host and user replace
  // earlier ones, as they would in the keyring.
  struct Plan {
    std::vector<Login> logins;  // one per account, at its first row's place, with its last row's values
    int replaced = 0;           // earlier rows of an account a later row replaced (they count as stored)
    int rows = 0;               // data rows below the header
    int skipped = 0;            // unusable rows
  };
  static Plan plan(const std::string& text);

  struct Outcome {
    int saved = 0;
    int skipped = 0;  // unusable rows, refusals and kept logins
    int kept = 0;     // of those, saved logins used more recently than the import
  };
  // Stores the plan's logins through the keyring (synchronous: run it off the main thread).
  static Outcome run(const std::string& text);
};

}  // namespace tolva
