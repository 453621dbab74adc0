/*
 * Judges a file by its name, its permission bits, its first bytes and its guessed content type, in
 * that order, and the first sign that it runs settles the matter. The name comes first because it
 * needs no access to the disk. A file that cannot be read is still judged by its name, also in the
 * type guess.
 */
#include "platform/RunnableFiles.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace tolva {

namespace {

// Names that a desktop runs or installs whatever their content says.
constexpr std::array<std::string_view, 24> runnableEndings = {
    ".desktop", ".sh",   ".bash", ".zsh",  ".csh",  ".run",     ".bin",        ".appimage",
    ".exe",     ".msi",  ".bat",  ".cmd",  ".com",  ".jar",     ".py",         ".pl",
    ".rb",      ".deb",  ".rpm",  ".snap", ".flatpak", ".flatpakref", ".flatpakrepo", ".ps1",
};

// Content types of the same, as GIO sniffs them (a program saved without its ending still starts "\x7fELF").
constexpr std::array<const char*, 14> runnableTypes = {
    "application/x-executable",    "application/x-sharedlib",        "application/x-pie-executable",
    "application/x-shellscript",   "application/x-desktop",          "application/x-ms-dos-executable",
    "application/x-msdownload",    "application/x-msi",              "application/vnd.appimage",
    "application/x-java-archive",  "application/vnd.debian.binary-package", "application/x-rpm",
    "text/x-python",               "application/x-perl",
};

std::string lower(std::string text) {
  // The character is taken as unsigned because tolower is undefined for negative values, which
  // bytes of UTF-8 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

bool RunnableFiles::runnable(const std::string& path) {
  // Only the last component counts, in lower case: "Setup.EXE" matches ".exe". A name that is
  // nothing but an ending, such as ".sh", does not match here.
  const std::string name = lower(std::filesystem::path(path).filename().string());
  for (auto ending : runnableEndings)
    if (name.size() > ending.size() && name.ends_with(ending)) return true;
  // stat follows links, so the target's bits decide. Folders are left out, since their execute
  // bits only mean they can be entered.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return true;
  char head[512];
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  // A file shorter than the buffer fails the read, but gcount still tells how many bytes are
  // filled.
  const auto read = static_cast<gsize>(in.gcount());
  if (read >= 2 && head[0] == '#' && head[1] == '!') return true;
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(head), read, &uncertain);
  bool found = false;
  // A type that descends from a listed one counts too, not just an equal one.
  for (const char* runnableType : runnableTypes) {
    gchar* wanted = g_content_type_from_mime_type(runnableType);
    if (wanted && g_content_type_is_a(type, wanted)) found = true;
    g_free(wanted);
    if (found) break;
  }
  g_free(type);
  return found;
}

}  // namespace tolva
