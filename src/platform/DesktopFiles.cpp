#include "platform/DesktopFiles.h"

#include <filesystem>

#include <gio/gio.h>

namespace tolva {

namespace {

std::string uriOf(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

void launch(const std::string& uri) {
  if (uri.empty()) return;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) && error) g_error_free(error);
}

}  // namespace

bool DesktopFiles::exists(const std::string& path) const {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

void DesktopFiles::open(const std::string& path) { launch(uriOf(path)); }

void DesktopFiles::reveal(const std::string& path) {
  std::string uri = uriOf(path);
  if (uri.empty()) return;
  std::string folder = uriOf(std::filesystem::path(path).parent_path().string());
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    launch(folder);
    return;
  }
  const gchar* items[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* folder = static_cast<std::string*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
        } else {
          // No file manager answers on the bus: the folder itself is the next best thing.
          if (error) g_error_free(error);
          launch(*folder);
        }
        delete folder;
      },
      new std::string(folder));
  g_object_unref(bus);
}

}  // namespace tolva
