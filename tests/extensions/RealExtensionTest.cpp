/*
 * Reads one real installed extension in English and in Russian, then checks its parsed manifest,
 * its translated texts and the answers given for its files. It depends on the package being
 * present at a fixed system path and fails at once, naming the package, when the folder is absent.
 * The English reading is also the one whose files are served at the end.
 */
#include <gtest/gtest.h>

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionFiles.h"

namespace tolva {
namespace {

// The packaged uBlock Origin (Debian's webext-ublock-origin-chromium, a dependency of the project).
const char* kUBlock = "/usr/share/chromium/extensions/ublock-origin";

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

TEST(RealExtension, UBlockOriginReadsWithoutErrorsInEitherLanguage) {
  ASSERT_TRUE(std::filesystem::is_directory(kUBlock)) << "webext-ublock-origin-chromium is not installed";
  const auto en = Extension::read(kUBlock, "en", "local-0123abcd");
  ASSERT_TRUE(en->usable()) << joined(en->errors());
  EXPECT_TRUE(en->warnings().empty()) << joined(en->warnings());
  EXPECT_EQ(en->name(), "uBlock Origin");
  EXPECT_EQ(en->manifestVersion(), 2);
  EXPECT_EQ(en->background().kind, ExtensionBackground::Kind::page);
  EXPECT_TRUE(en->hostPermissions().matchesAllHosts());
  EXPECT_TRUE(en->permissions().count("webRequestBlocking"));
  // Must stop the test on a mismatch, since the next lines index the first entry.
  ASSERT_EQ(en->contentScripts().size(), 3u);
  EXPECT_EQ(en->contentScripts()[0].js.front(), "js/vapi.js");
  EXPECT_TRUE(en->contentScripts()[0].appliesTo("http://127.0.0.1:8000/page.html"));
  ASSERT_TRUE(en->action());
  EXPECT_EQ(en->action()->defaultPopup, "popup-fenix.html");
  // The size asked for need not exist exactly: 48 is answered with the 64 pixel file.
  EXPECT_EQ(en->icons().best(48), "img/icon_64.png");
  EXPECT_FALSE(en->description().empty());
  // A leftover "__MSG_" would mean a placeholder was not replaced by its message.
  EXPECT_EQ(en->description().find("__MSG_"), std::string::npos) << en->description();
  for (const auto& command : en->commands()) EXPECT_EQ(command.description.find("__MSG_"), std::string::npos) << command.name;

  const auto ru = Extension::read(kUBlock, "ru", "local-0123abcd");
  ASSERT_TRUE(ru->usable()) << joined(ru->errors());
  EXPECT_EQ(ru->locales().uiLocale(), "ru");
  EXPECT_NE(ru->description(), en->description());

  // Its pages and scripts come through the scheme's rules; its accessible resources are open to pages.
  ExtensionFiles files(en);
  // The second argument is the asking origin. The same background page answers 200 to an empty
  // origin and 403 to a web page's.
  EXPECT_EQ(files.answer("/background.html", "").status, 200);
  EXPECT_EQ(files.answer("/js/contentscript.js", "").header("Content-Type"), "text/javascript");
  EXPECT_EQ(files.answer("/background.html", "http://127.0.0.1:8000/").status, 403);
  const auto pixel = files.answer("/web_accessible_resources/2x2.png", "http://127.0.0.1:8000/");
  EXPECT_EQ(pixel.status, 200);
  EXPECT_EQ(pixel.header("Access-Control-Allow-Origin"), "*");
}

}  // namespace
}  // namespace tolva
