// Chrome's old file system on a real extension page of the real program: a capture saved through
// requestFileSystem and a FileWriter lands in the extension's own folder of the profile, shows in an image
// by its "filesystem:" address, reads back by fetch, lists, moves and stays after the page is opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LiveExtensionPage.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"

using nlohmann::json;
using tolva::test::LiveExtensionPage;
using tolva::test::LiveTolva;
using tolva::test::readFile;
using tolva::test::writeFile;

namespace extension_file_system_test {

namespace fs = std::filesystem;

// Helpers of the page: Chrome's callbacks as promises that fail with "<name>: <message>".
const char* const pageScript = R"js(
const failed = (reject) => (e) => reject(new Error(e.name + ': ' + e.message));
const fileSystem = () => new Promise((resolve, reject) => requestFileSystem(PERSISTENT, 1 << 20, resolve, failed(reject)));
const entry = (directory, how, path, options) =>
  new Promise((resolve, reject) => directory[how](path, options || {}, resolve, failed(reject)));
const write = (file, blob, at) => new Promise((resolve, reject) => file.createWriter((writer) => {
  writer.onwriteend = () => (writer.error ? failed(reject)(writer.error) : resolve(writer.length));
  if (at !== undefined) writer.seek(at);
  writer.write(blob);
}, failed(reject)));
const names = (directory) => new Promise((resolve, reject) => {
  const reader = directory.createReader(), all = [];
  const next = () => reader.readEntries((batch) => {
    if (!batch.length) return resolve(all.sort());
    all.push(...batch.map((e) => e.name + (e.isDirectory ? '/' : '')));
    next();
  }, failed(reject));
  next();
});
const redPicture = () => new Promise((resolve) => {
  const canvas = document.createElement('canvas');
  canvas.width = 3; canvas.height = 2;
  const pen = canvas.getContext('2d');
  pen.fillStyle = 'red';
  pen.fillRect(0, 0, 3, 2);
  canvas.toBlob(resolve, 'image/png');
});
document.title = 'Files Page';
)js";

TEST(ExtensionFileSystemLive, ACaptureIsKeptInTheExtensionsFolderAndShownByItsFilesystemAddress) {
  tolva::test::TempDir work;
  const fs::path folder = work / "keeper";
  writeFile(folder / "manifest.json", json{{"manifest_version", 3}, {"name", "Keeper"}, {"version", "1.0"}}.dump());
  writeFile(folder / "page.html", "<!doctype html><title>Files</title><body><script src='page.js'></script>");
  writeFile(folder / "page.js", pageScript);

  LiveTolva tolva(LiveTolva::probeFor("extension-files"));
  LiveExtensionPage page(tolva);
  ASSERT_TRUE(page.open(folder, "page.html", "Files Page"));
  const std::string address = "filesystem:chrome-extension://" + page.id + "/persistent/shots/red.png";

  // Saved under the persistent root: the picture is a file of the extension's own folder.
  EXPECT_EQ(page.await("fileSystem().then((fs) => entry(fs.root, 'getDirectory', 'shots', {create: true}))"
                       ".then((shots) => entry(shots, 'getFile', 'red.png', {create: true}))"
                       ".then((file) => redPicture().then((blob) => write(file, blob)).then(() => file.toURL()))"),
            json({{"value", address}}));
  const fs::path stored =
      tolva.run.support / "Extension Storage" / "File Systems" / page.id / "persistent" / "shots" / "red.png";
  EXPECT_EQ(readFile(stored).substr(1, 3), "PNG") << stored;

  // An image shows it by that address and reads the address back; fetch answers its bytes and type.
  EXPECT_EQ(page.await("new Promise((resolve, reject) => { const image = new Image();"
                       " image.onload = () => resolve([image.naturalWidth, image.naturalHeight, image.src]);"
                       " image.onerror = () => reject(new Error('not shown')); image.src = '" + address + "'; })"),
            json({{"value", {3, 2, address}}}));
  EXPECT_EQ(page.await("fetch('" + address + "').then((r) => r.blob()).then((b) => [b.type, b.size])"),
            json({{"value", {"image/png", readFile(stored).size()}}}));
  EXPECT_EQ(page.await("fetch('" + address.substr(0, address.size() - 7) + "none.png').then(() => 'found')"),
            json({{"error", "Load failed"}}));

  // Written at an offset from the end, listed, moved, and refused where Chrome refuses.
  EXPECT_EQ(page.await("fileSystem().then((fs) => entry(fs.root, 'getFile', 'shots/note.txt', {create: true}))"
                       ".then((file) => write(file, new Blob(['0123456789'])).then(() => write(file, new Blob(['!']), -1))"
                       ".then(() => fetch(file.toURL())).then((r) => r.text()))"),
            json({{"value", "012345678!"}}));
  EXPECT_EQ(page.await("fileSystem().then((fs) => entry(fs.root, 'getDirectory', 'shots')).then(names)"),
            json({{"value", {"note.txt", "red.png"}}}));
  EXPECT_EQ(page.await("fileSystem().then((fs) => Promise.all([entry(fs.root, 'getFile', 'shots/note.txt'),"
                       " entry(fs.root, 'getDirectory', 'kept', {create: true})]))"
                       ".then(([file, kept]) => new Promise((resolve, reject) =>"
                       "  file.moveTo(kept, 'moved.txt', (moved) => resolve(moved.fullPath), failed(reject))))"),
            json({{"value", "/kept/moved.txt"}}));
  EXPECT_EQ(readFile(stored.parent_path().parent_path() / "kept" / "moved.txt"), "012345678!");
  EXPECT_EQ(page.await("fileSystem().then((fs) => entry(fs.root, 'getDirectory', 'kept'))"
                       ".then((kept) => new Promise((resolve, reject) => kept.remove(resolve, failed(reject))))"),
            json({{"error", "InvalidModificationError: The directory is not empty."}}));
  EXPECT_EQ(page.await("fileSystem().then((fs) => entry(fs.root, 'getFile', '../../../secret.txt', {create: true}))"
                       ".then((file) => file.fullPath)"),
            json({{"value", "/secret.txt"}}));
  EXPECT_TRUE(fs::exists(stored.parent_path().parent_path() / "secret.txt"));

  // Opened again, the page finds what it kept.
  json again = tolva.ask({{"do", "ext-page"}, {"id", page.id}, {"path", "page.html"}});
  ASSERT_TRUE(again["id"].is_string());
  page.tab = again["id"];
  ASSERT_EQ(tolva.ask({{"do", "wait"}, {"id", page.tab}, {"seconds", 30}})["title"], "Files Page");
  EXPECT_EQ(page.await("new Promise((resolve, reject) => resolveLocalFileSystemURL('" + address +
                       "', (file) => resolve(file.isFile), failed(reject)))"),
            json({{"value", true}}));
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace extension_file_system_test
