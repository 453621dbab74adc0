/*
 * Carries out file operations, chosen by name and given JSON arguments, inside one folder. run()
 * turns the first argument, an array of names, into a path with pathOf() and asks kindOf() what is
 * there before any operation starts. The operations up to "move" deal with directories and missing
 * paths themselves, while the later ones need an existing regular file. Expected failures come
 * back as named errors.
 */
#include "extensions/engine/ExtensionFileSystem.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

namespace tolva {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

Error fail(const char* name) { return Error{name}; }

std::string toBase64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

std::optional<std::string> fromBase64(const std::string& text) {
  // glib decodes whatever it is given; only the base64 alphabet is taken.
  if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") != std::string::npos)
    return std::nullopt;
  // Decoded bytes may contain zeros, so the length comes from glib and not from a terminator.
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return out;
}

std::optional<std::uintmax_t> number(const json& value) {
  // The upper bound lies below 2^53, where a double still holds every whole number exactly.
  // Fractions are cut: 2.9 becomes 2.
  if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 9.0e15) return std::nullopt;
  return static_cast<std::uintmax_t>(value.get<double>());
}

const json& arg(const json& args, std::size_t index) {
  // A missing argument reads as null, which fails the type checks of the callers. It is static
  // because a reference to it is returned.
  static const json none;
  return args.is_array() && args.size() > index ? args[index] : none;
}

}  // namespace

std::optional<fs::path> ExtensionFileSystem::pathOf(const json& names) const {
  // An empty array is valid and names the folder itself; ["a", "b"] names a/b below it.
  if (!names.is_array() || names.size() > deepest) return std::nullopt;
  fs::path path = folder_;
  for (const auto& name : names) {
    if (!name.is_string()) return std::nullopt;
    const auto& text = name.get_ref<const std::string&>();
    // The length 3 is given so that the zero byte belongs to the forbidden characters; without it
    // the set would end after the backslash. The limit of 255 counts bytes, not characters.
    if (text.empty() || text == "." || text == ".." || text.size() > 255 ||
        text.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
      return std::nullopt;
    path /= text;
  }
  return path;
}

ExtensionFileSystem::Kind ExtensionFileSystem::kindOf(const fs::path& path) const {
  std::error_code ec;
  // Every step below the folder must be a real directory or file, not a link someone put there.
  fs::path at = folder_;
  // For the folder itself the relative path is ".", which ends the loop at once and leaves the
  // answer to the last line.
  const auto relative = path.lexically_relative(folder_);
  for (const auto& part : relative) {
    if (part == ".") break;
    at /= part;
    const auto status = fs::symlink_status(at, ec);
    if (ec || status.type() == fs::file_type::not_found) return Kind::none;
    if (status.type() == fs::file_type::directory) continue;
    // A regular file counts only as the last step. For a/b where a is a file, the walk stops at a
    // and answers other, as it does for a link at any step.
    if (status.type() == fs::file_type::regular && at == path) return Kind::file;
    return Kind::other;
  }
  return fs::is_directory(fs::symlink_status(path, ec)) ? Kind::directory : Kind::none;
}

Result<json> ExtensionFileSystem::run(const std::string& operation, const json& args) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec || fs::is_symlink(folder_, ec)) return fail(failed);
  const auto path = pathOf(arg(args, 0));
  if (!path) return fail(badName);
  const Kind kind = kindOf(*path);
  if (kind == Kind::other) return fail(wrongKind);
  const bool root = *path == folder_;

  if (operation == "kind") {
    if (kind == Kind::none) return json(nullptr);
    return json(kind == Kind::file ? "file" : "directory");
  }
  if (operation == "make") {
    const std::string wanted = arg(args, 1).is_string() ? arg(args, 1).get<std::string>() : "";
    if (root || (wanted != "file" && wanted != "directory")) return fail(refused);
    // Making what already exists succeeds and leaves its content alone, provided the kind matches.
    if (kind != Kind::none) {
      if ((kind == Kind::file) != (wanted == "file")) return fail(wrongKind);
      return json(nullptr);
    }
    // Parents are not created: making a/b without a directory a gives notFound.
    if (kindOf(path->parent_path()) != Kind::directory) return fail(notFound);
    if (wanted == "directory") {
      if (!fs::create_directory(*path, ec) || ec) return fail(failed);
    } else {
      std::ofstream made(*path, std::ios::binary);
      if (!made) return fail(failed);
    }
    return json(nullptr);
  }
  if (operation == "list") {
    if (kind != Kind::directory) return fail(kind == Kind::none ? notFound : wrongKind);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::directory_iterator(*path, ec)) {
      // The status is that of the entry itself, so links and special files are left out of the
      // list.
      const auto type = entry.symlink_status(ec).type();
      if (type == fs::file_type::regular) entries.emplace_back(entry.path().filename().string(), "file");
      if (type == fs::file_type::directory) entries.emplace_back(entry.path().filename().string(), "directory");
    }
    if (ec) return fail(failed);
    // Directory iteration has no defined order; sorting by name makes the answer repeatable.
    std::sort(entries.begin(), entries.end());
    json out = json::array();
    for (auto& [name, type] : entries) out.push_back(json::array({name, type}));
    return out;
  }
  if (operation == "remove") {
    if (root) return fail(refused);
    if (kind == Kind::none) return fail(notFound);
    const bool recursive = arg(args, 1).is_boolean() && arg(args, 1).get<bool>();
    // An empty directory goes without the recursive flag. If is_empty() fails it returns false,
    // which refuses as well.
    if (kind == Kind::directory && !recursive && !fs::is_empty(*path, ec)) return fail(refused);
    fs::remove_all(*path, ec);
    if (ec) return fail(failed);
    return json(nullptr);
  }
  if (operation == "move") {
    const auto target = pathOf(arg(args, 1));
    if (!target) return fail(badName);
    if (root || *target == folder_) return fail(refused);
    if (kind == Kind::none) return fail(notFound);
    if (kindOf(target->parent_path()) != Kind::directory) return fail(notFound);
    if (kindOf(*target) != Kind::none) return fail(refused);
    // Never into itself: the target's parent lies inside the moved directory.
    const auto inside = target->lexically_relative(*path);
    // Moving a to a/b gives the relative path "b" and is refused; moving a to c gives "../c" and
    // goes on.
    if (!inside.empty() && *inside.begin() != "..") return fail(refused);
    fs::rename(*path, *target, ec);
    if (ec) return fail(failed);
    return json(nullptr);
  }
  // The rest work on files.
  if (kind != Kind::file) return fail(kind == Kind::none ? notFound : wrongKind);
  const std::uintmax_t size = fs::file_size(*path, ec);
  if (ec) return fail(failed);
  if (operation == "read") {
    const auto offset = number(arg(args, 1)).value_or(0);
    // A missing or unusable length means longestRead, and a larger one is cut to it. With 10 bytes
    // in the file, offset 8 and length 5 give 2 bytes; an offset of 10 or more gives empty data,
    // still with the size.
    const auto wanted = std::min<std::uintmax_t>(number(arg(args, 2)).value_or(longestRead), longestRead);
    std::string bytes;
    if (offset < size) {
      bytes.resize(static_cast<std::size_t>(std::min(wanted, size - offset)));
      std::ifstream in(*path, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(offset));
      if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return fail(failed);
    }
    const auto modified = fs::last_write_time(*path, ec);
    // The file clock may have another epoch, so the time is converted to the system clock, which
    // counts from 1970.
    const auto since = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    return json{{"data", toBase64(bytes)},
                {"size", size},
                {"modified", std::chrono::duration_cast<std::chrono::milliseconds>(since).count()}};
  }
  if (operation == "write") {
    const auto position = number(arg(args, 1));
    auto bytes = arg(args, 2).is_string() ? fromBase64(arg(args, 2).get<std::string>()) : std::nullopt;
    if (!position || !bytes) return fail(failed);
    // The position is tested first, so the subtraction cannot wrap below zero, and no sum of the
    // two is formed that could overflow.
    if (*position > largestFile || bytes->size() > largestFile - *position) return fail(tooLarge);
    // Past the end the gap reads as zeros, as a FileWriter leaves it.
    if (*position > size) fs::resize_file(*path, *position, ec);
    // Opening for reading as well keeps the existing bytes; a stream opened only for output would
    // empty the file.
    std::fstream out(*path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(*position));
    if (ec || !out.write(bytes->data(), static_cast<std::streamsize>(bytes->size())) || !out.flush()) return fail(failed);
    return json(nullptr);
  }
  if (operation == "truncate") {
    const auto length = number(arg(args, 1));
    if (!length) return fail(failed);
    if (*length > largestFile) return fail(tooLarge);
    // A length beyond the current size extends the file with zeros.
    fs::resize_file(*path, *length, ec);
    if (ec) return fail(failed);
    return json(nullptr);
  }
  // An unknown operation ends here only when the path is a file; other paths have already been
  // answered by the checks above.
  return fail(failed);
}

}  // namespace tolva
