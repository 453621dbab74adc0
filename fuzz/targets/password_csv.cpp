// A password export another browser or manager wrote, as the import plans it (the keyring is not touched).
#include <cstdlib>

#include "../FuzzTarget.h"
#include "passwords/CsvImport.h"

TOLVA_FUZZ_TARGET("password-csv") {
  using namespace tolva;
  const std::string text(bytes);
  auto plan = CsvImport::plan(text);
  if (plan.skipped > plan.rows || plan.logins.size() > static_cast<std::size_t>(plan.rows)) std::abort();
  for (const auto& row : CsvImport::rows(text))
    for (const auto& field : row) (void)CsvImport::hostFromAddress(field);
}
