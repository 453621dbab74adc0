#include "app/DefaultBrowser.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glibmm/main.h>

#include <filesystem>
#include <system_error>

#include "core/AtomicFile.h"

namespace tolva {

namespace {

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped, then the
// backslashes doubled once more for the string value and percent signs doubled for the field codes.
std::string execArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

std::string ownExecutable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace

const std::vector<std::string>& DefaultBrowser::contentTypes() {
  static const std::vector<std::string> types = {"x-scheme-handler/http", "x-scheme-handler/https", "text/html"};
  return types;
}

std::optional<std::string> DefaultBrowser::desktopEntry(const std::string& executable) {
  // A line break or a control character would end the line and start another key.
  if (executable.empty() || executable.front() != '/') return std::nullopt;
  for (unsigned char c : executable)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tolva\n"
         "GenericName=Web Browser\n"
         "Comment=Browse the web\n"
         "Exec=" + execArgument(executable) + " %U\n"
         "Terminal=false\n"
         "Categories=Network;WebBrowser;\n"
         "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
         "StartupNotify=true\n"
         "StartupWMClass=app.tolva.browser\n";
}

void DefaultBrowser::ensureDesktopEntry() {
  // Looked up by path: asking GIO would fill its cache before the file is there.
  std::vector<std::filesystem::path> folders = {g_get_user_data_dir()};
  for (const char* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) folders.emplace_back(*dir);
  std::error_code error;
  for (const auto& folder : folders)
    if (std::filesystem::exists(folder / "applications" / desktopFile, error)) return;
  auto entry = desktopEntry(ownExecutable());
  if (!entry) return;
  const auto target = std::filesystem::path(g_get_user_data_dir()) / "applications";
  std::filesystem::create_directories(target, error);
  AtomicFile::write(target / desktopFile, *entry);
}

bool DefaultBrowser::isDefault() {
  GAppInfo* app = g_app_info_get_default_for_type("x-scheme-handler/https", FALSE);
  if (!app) return false;
  const char* id = g_app_info_get_id(app);
  const bool ours = id && std::string(id) == desktopFile;
  g_object_unref(app);
  return ours;
}

void DefaultBrowser::makeDefault(std::function<void(bool)> done) {
  bool ok = false;
  if (GDesktopAppInfo* app = g_desktop_app_info_new(desktopFile)) {
    ok = true;
    for (const auto& type : contentTypes()) {
      GError* error = nullptr;
      if (!g_app_info_set_as_default_for_type(G_APP_INFO(app), type.c_str(), &error)) ok = false;
      if (error) g_error_free(error);
    }
    g_object_unref(app);
  }
  Glib::signal_idle().connect_once([done = std::move(done), ok] {
    if (done) done(ok);
  });
}

}  // namespace tolva
