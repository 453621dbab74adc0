/*
 * Builds a small extension on disk for each test and asks ExtensionFiles for its files by URL
 * path. Opening a path gives a file or the reason it was refused; answering adds the requester's
 * address and gives a status, headers and the file. The tables keep malformed paths, things that
 * are not regular files, missing files and requesters without access apart, since each has its own
 * reason or status. The manifest written during setup decides which files web pages may have and
 * which policy extension pages carry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TempDir.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionFiles.h"

namespace tolva {
namespace {

using Refusal = ExtensionFiles::Refusal;

// A V3 extension whose folder holds a page, a shared picture, links of every kind and a secret beside it.
class ExtensionFolder : public ::testing::Test {
 protected:
  // Declared before root, which is made from it. The extension is only the "ext" folder, so what
  // is written directly into dir lies outside it.
  test::TempDir dir;
  std::filesystem::path root = dir / "ext";
  std::shared_ptr<const Extension> extension;

  // A fatal failure in here keeps the test's body from running, so the tests can use the extension
  // without checking it.
  void SetUp() override {
    // The folders come first because an output stream does not create missing parents; the writes
    // below would fail without a word.
    std::filesystem::create_directories(root / "pages");
    std::filesystem::create_directories(root / "img");
    std::filesystem::create_directories(dir / "outside");
    write(root / "manifest.json",
          R"({"manifest_version":3,"name":"Files","version":"1",
              "content_security_policy":{"extension_pages":"script-src 'self'"},
              "web_accessible_resources":[{"resources":["img/*","linked-inside.png"],"matches":["http://127.0.0.1/*"]}]})");
    write(root / "pages/page.html", "<p>page</p>");
    write(root / "pages/a b.js", "1;");
    write(root / "img/logo.png", "PNG");
    write(root / "private.json", "{}");
    write(dir / "secret.txt", "secret");
    write(dir / "outside/other.js", "other");
    // Four links, to a file and to a folder, each once leading out and once staying inside, so
    // that a check of only the target or only the last name would show.
    std::filesystem::create_symlink(dir / "secret.txt", root / "secret-link.txt");
    std::filesystem::create_symlink(root / "img/logo.png", root / "linked-inside.png");
    std::filesystem::create_directory_symlink(dir / "outside", root / "outside-dir");
    std::filesystem::create_directory_symlink(root / "img", root / "img-link");
    // Opening a pipe for reading normally waits for a writer, so code that opens first and looks
    // at the type afterwards could hang here.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    // Read last, when the manifest and all the files are in place.
    extension = Extension::read(root, "en", "local-0123abcd");
    ASSERT_TRUE(extension->usable());
  }
  // The stream is a temporary, so the text is flushed and the file closed before the next
  // statement.
  static void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(ExtensionFolder, OnlyRegularFilesInsideTheFolderAreOpened) {
  // Paths are judged after decoding: %70 is "p", so "/%70ages/page.html" opens the page, while
  // %2e%2e is ".." and is refused. "/pages/%2e%2e/private.json" would end inside the folder and is
  // refused all the same. A query or fragment is not part of the file's name.
  struct Case {
    const char* path;
    Refusal refusal;
    const char* body;
  } cases[] = {
      {"/pages/page.html", Refusal::none, "<p>page</p>"},
      {"/pages/a%20b.js", Refusal::none, "1;"},
      {"/pages/page.html?x=1#top", Refusal::none, "<p>page</p>"},
      {"/%70ages/page.html", Refusal::none, "<p>page</p>"},
      {"/../secret.txt", Refusal::badPath, ""},
      {"/pages/../../secret.txt", Refusal::badPath, ""},
      {"/%2e%2e/secret.txt", Refusal::badPath, ""},
      {"/%2E%2E%2Fsecret.txt", Refusal::badPath, ""},
      {"/pages/%2e%2e/private.json", Refusal::badPath, ""},
      {"/./private.json", Refusal::badPath, ""},
      {"//etc/passwd", Refusal::badPath, ""},
      {"/%2Fetc%2Fpasswd", Refusal::badPath, ""},
      {"etc/passwd", Refusal::badPath, ""},
      {"/private.json%00.png", Refusal::badPath, ""},
      {"/pages%5c..%5c..%5csecret.txt", Refusal::badPath, ""},
      {"/bad%zzescape", Refusal::badPath, ""},
      {"/truncated%2", Refusal::badPath, ""},
      {"/", Refusal::badPath, ""},
      {"/secret-link.txt", Refusal::badPath, ""},
      {"/linked-inside.png", Refusal::badPath, ""},  // links are refused even when they stay inside
      {"/outside-dir/other.js", Refusal::badPath, ""},
      {"/img-link/logo.png", Refusal::badPath, ""},
      {"/pages", Refusal::notAFile, ""},
      {"/pipe", Refusal::notAFile, ""},
      {"/missing.js", Refusal::notFound, ""},
      {"/pages/page.html/more", Refusal::notAFile, ""},
  };
  ExtensionFiles files(extension);
  for (const auto& c : cases) {
    // Set anew for each row, so that a reason left by the row before cannot pass for this one's.
    Refusal refusal = Refusal::none;
    const auto file = files.open(c.path, refusal);
    // Compared as numbers so that a failure prints something readable.
    EXPECT_EQ(static_cast<int>(refusal), static_cast<int>(c.refusal)) << c.path;
    EXPECT_EQ(file.isOpen(), c.refusal == Refusal::none) << c.path;
    // A refused file reads as empty, so the check needs no branch for the refusals.
    EXPECT_EQ(file.readAll(), c.body) << c.path;
  }
}

TEST_F(ExtensionFolder, WebPagesGetOnlyAccessibleFilesWithTheHeaderToReadThem) {
  struct Case {
    const char* path;
    const char* requester;
    int status;
    // Only a web page that was let in gets "*"; the browser and the extension's own pages get no
    // such header.
    const char* allowOrigin;
  } cases[] = {
      {"/pages/page.html", "", 200, ""},  // the browser itself
      {"/pages/page.html", "chrome-extension://local-0123abcd/pages/page.html", 200, ""},
      {"/pages/page.html", "CHROME-EXTENSION://LOCAL-0123ABCD/pages/page.html", 200, ""},
      {"/pages/page.html", "chrome-extension://local-0123abcd.evil/", 403, ""},
      {"/pages/page.html", "http://local-0123abcd/", 403, ""},
      {"/pages/page.html", "http://127.0.0.1:8000/", 403, ""},
      {"/private.json", "http://127.0.0.1:8000/", 403, ""},
      {"/img/logo.png", "http://127.0.0.1:8000/", 200, "*"},
      {"/img/logo.png", "http://example.com/", 403, ""},
      {"/img/logo.png", "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/", 403, ""},
      {"/img/%2e%2e/private.json", "http://127.0.0.1:8000/", 400, ""},  // "img/*" must not open a way out
      {"/img/missing.png", "http://127.0.0.1:8000/", 404, ""},
      {"/linked-inside.png", "http://127.0.0.1:8000/", 400, ""},
  };
  ExtensionFiles files(extension);
  for (const auto& c : cases) {
    const auto answer = files.answer(c.path, c.requester);
    EXPECT_EQ(answer.status, c.status) << c.path << " for " << c.requester;
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), c.allowOrigin) << c.path << " for " << c.requester;
    EXPECT_EQ(answer.file.isOpen(), c.status == 200) << c.path;
  }
}

TEST_F(ExtensionFolder, AnswersCarryTheTypeAndThePolicyOfExtensionPages) {
  ExtensionFiles files(extension);
  const auto page = files.answer("/pages/page.html", "");
  EXPECT_EQ(page.header("Content-Type"), "text/html");
  // The policy is the manifest's extension_pages text. The picture below has none, and a header
  // that is not set reads as an empty text.
  EXPECT_EQ(page.header("Content-Security-Policy"), "script-src 'self'");
  const auto picture = files.answer("/img/logo.png", "");
  EXPECT_EQ(picture.header("Content-Type"), "image/png");
  EXPECT_EQ(picture.header("Content-Security-Policy"), "");
  // The type comes from the name alone, as none of these files exist. The ending is compared
  // without regard to case, and only in the last part of the path: "dir.html/a" has no ending.
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"a.html", "text/html"}, {"a.JS", "text/javascript"}, {"a.mjs", "text/javascript"}, {"a.css", "text/css"},
               {"a.json", "application/json"}, {"a.svg", "image/svg+xml"}, {"a.wasm", "application/wasm"},
               {"a.woff2", "font/woff2"}, {"dir.html/a", "application/octet-stream"}, {"noext", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(ExtensionFiles::mimeType(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace tolva
