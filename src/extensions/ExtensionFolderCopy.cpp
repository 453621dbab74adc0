#include "extensions/ExtensionFolderCopy.h"

#include <set>

#include "core/InterfaceLanguage.h"

namespace fs = std::filesystem;

namespace tolva {

namespace {

// A tree that keeps growing through links to folders is cut off here.
constexpr size_t maxEntries = 100000;

bool within(const fs::path& path, const fs::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner)
    if (inner == path.end() || *inner != *outer) return false;
  return true;
}

struct Walk {
  fs::path root;                    // the chosen folder, links resolved
  std::vector<fs::path> allowed;    // where links may lead, links resolved
  std::set<fs::path> open;          // the folders being copied, links resolved, to catch loops
  size_t entries = 0;
  ExtensionFolderCopy::Refusal refusal;

  bool fail(ExtensionFolderCopy::Refusal::Kind kind, const fs::path& link = {}) {
    refusal.kind = kind;
    refusal.link = link;
    return false;
  }

  // Copies the folder `real` (links resolved) to `to`; `shown` is where the walk met it, for messages.
  bool folder(const fs::path& real, const fs::path& to, const fs::path& shown) {
    std::error_code ec;
    if (!fs::create_directories(to, ec) && ec) return fail(ExtensionFolderCopy::Refusal::Kind::failed);
    open.insert(real);
    for (fs::directory_iterator it(real, ec), end; it != end; it.increment(ec)) {
      if (ec) return fail(ExtensionFolderCopy::Refusal::Kind::failed);
      if (++entries > maxEntries) return fail(ExtensionFolderCopy::Refusal::Kind::failed);
      const fs::path name = it->path().filename();
      if (!entry(it->path(), to / name, shown / name)) return false;
    }
    if (ec) return fail(ExtensionFolderCopy::Refusal::Kind::failed);
    open.erase(real);
    return true;
  }

  bool entry(const fs::path& path, const fs::path& to, const fs::path& shown) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return fail(ExtensionFolderCopy::Refusal::Kind::failed);
    if (!fs::is_symlink(status)) return plain(path, status, to, shown);
    const fs::path target = fs::canonical(path, ec);
    if (ec) return fail(ExtensionFolderCopy::Refusal::Kind::linkBroken, shown);
    bool inside = false;
    for (const auto& folder : allowed) inside = inside || within(target, folder);
    if (!inside) return fail(ExtensionFolderCopy::Refusal::Kind::linkLeaves, shown);
    const fs::file_status led = fs::status(target, ec);
    if (ec) return fail(ExtensionFolderCopy::Refusal::Kind::linkBroken, shown);
    if (fs::is_directory(led) && open.count(target)) return fail(ExtensionFolderCopy::Refusal::Kind::linkLoops, shown);
    return plain(target, led, to, shown);
  }

  // A file or folder (links resolved); anything else (a device, a pipe) is no part of an extension.
  bool plain(const fs::path& path, const fs::file_status& status, const fs::path& to, const fs::path& shown) {
    std::error_code ec;
    if (fs::is_directory(status)) {
      const fs::path real = fs::canonical(path, ec);
      if (ec) return fail(ExtensionFolderCopy::Refusal::Kind::failed);
      return folder(real, to, shown);
    }
    if (!fs::is_regular_file(status)) return fail(ExtensionFolderCopy::Refusal::Kind::failed);
    fs::copy_file(path, to, fs::copy_options::overwrite_existing, ec);
    return ec ? fail(ExtensionFolderCopy::Refusal::Kind::failed) : true;
  }
};

}  // namespace

std::vector<fs::path> ExtensionFolderCopy::systemFolders() { return {"/usr/share"}; }

std::optional<std::string> ExtensionFolderCopy::Refusal::reason() const {
  const std::string name = link.string();
  switch (kind) {
    case Kind::linkLeaves: return tr("the link %@ leads outside the extension's folder", {name});
    case Kind::linkBroken: return tr("the link %@ leads nowhere", {name});
    case Kind::linkLoops: return tr("the link %@ leads back into a folder that holds it", {name});
    case Kind::failed: break;
  }
  return std::nullopt;
}

Result<void, ExtensionFolderCopy::Refusal> ExtensionFolderCopy::copy(const fs::path& from, const fs::path& to,
                                                                     const std::vector<fs::path>& system) {
  Walk walk;
  std::error_code ec;
  walk.root = fs::canonical(from, ec);
  if (ec || !fs::is_directory(walk.root, ec)) return walk.refusal;
  walk.allowed.push_back(walk.root);
  // Only an extension the system installed may reach into the system's shared files.
  for (const auto& folder : system) {
    const fs::path real = fs::canonical(folder, ec);
    if (!ec && within(walk.root, real)) walk.allowed.push_back(real);
  }
  if (!walk.folder(walk.root, to, {})) return walk.refusal;
  return {};
}

}  // namespace tolva
