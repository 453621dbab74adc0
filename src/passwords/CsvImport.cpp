#include "passwords/CsvImport.h"

#include <glib.h>

#include <algorithm>
#include <map>

#include "core/AtomicFile.h"
#include "core/InterfaceLanguage.h"
#include "passwords/Vault.h"

namespace tolva {

Result<std::string> CsvImport::readFile(const std::filesystem::path& file) {
  auto text = AtomicFile::read(file);
  if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
    return Error{tr("Couldn't read that file as text")};
  return std::move(*text);
}

namespace {

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::string lowered(const std::string& s) {
  gchar* l = g_ascii_strdown(s.c_str(), static_cast<gssize>(s.size()));
  std::string out = l;
  g_free(l);
  return out;
}

}  // namespace

std::vector<CsvImport::Row> CsvImport::rows(const std::string& text) {
  std::vector<Row> out;
  Row row;
  std::string field;
  bool quoted = false;
  auto endRow = [&] {
    row.push_back(std::move(field));
    field.clear();
    bool any = std::any_of(row.begin(), row.end(), [](const std::string& f) { return !f.empty(); });
    if (any) out.push_back(std::move(row));
    row.clear();
  };
  size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < n && text[i + 1] == '"') {
          field.push_back('"');
          i += 2;
        } else {
          quoted = false;
          ++i;
        }
      } else {
        field.push_back(c);
        ++i;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      ++i;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      ++i;
    } else if (c == '\n' || c == '\r') {
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      endRow();
    } else {
      field.push_back(c);
      ++i;
    }
  }
  endRow();
  return out;
}

std::optional<std::size_t> CsvImport::columnIndex(const std::vector<std::string>& names, const Row& header) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (std::find(names.begin(), names.end(), header[i]) != names.end()) return i;
  return std::nullopt;
}

std::string CsvImport::hostFromAddress(const std::string& address) {
  std::string text = trimmed(address);
  if (text.empty()) return "";
  if (text.find("://") == std::string::npos) text = "https://" + text;
  GUri* uri = g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
  if (!uri) return "";
  const char* host = g_uri_get_host(uri);
  std::string out = host ? host : "";
  g_uri_unref(uri);
  return Login::hostForm(out);
}

CsvImport::Plan CsvImport::plan(const std::string& text) {
  Plan plan;
  auto all = rows(text);
  if (all.empty()) return plan;
  Row header = all.front();
  for (auto& cell : header) cell = lowered(cell);
  plan.rows = static_cast<int>(all.size()) - 1;
  auto address = columnIndex({"url", "login_uri", "website", "site"}, header);
  auto user = columnIndex({"username", "login_username", "user", "email"}, header);
  auto password = columnIndex({"password", "login_password"}, header);
  if (!address || !user || !password) {
    plan.skipped = plan.rows;
    return plan;
  }
  const std::size_t needed = std::max({*address, *user, *password}) + 1;
  std::map<std::string, std::size_t> byId;  // account → index in plan.logins
  for (std::size_t r = 1; r < all.size(); ++r) {
    const Row& row = all[r];
    if (row.size() < needed) {
      ++plan.skipped;
      continue;
    }
    Login login;
    login.host = hostFromAddress(row[*address]);
    login.password = row[*password];
    login.user = row[*user];
    if (login.host.empty() || login.password.empty()) {
      ++plan.skipped;
      continue;
    }
    login.clear = lowered(trimmed(row[*address])).rfind("http://", 0) == 0;
    auto it = byId.find(login.id());
    if (it != byId.end()) {
      // The last row wins; the earlier one still counts as stored, as it would have been.
      plan.logins[it->second] = std::move(login);
      ++plan.replaced;
    } else {
      byId[login.id()] = plan.logins.size();
      plan.logins.push_back(std::move(login));
    }
  }
  return plan;
}

CsvImport::Outcome CsvImport::run(const std::string& text) {
  Outcome outcome;
  Plan p = plan(text);
  outcome.skipped = p.skipped;
  outcome.saved = p.replaced;
  for (const auto& login : p.logins) {
    switch (Vault::saveImported(login)) {
      case Vault::Imported::saved: ++outcome.saved; break;
      case Vault::Imported::kept: ++outcome.kept, ++outcome.skipped; break;
      case Vault::Imported::refused: ++outcome.skipped; break;
    }
  }
  return outcome;
}

}  // namespace tolva
