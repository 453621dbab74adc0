// tolva-rules: compiles a content-blocking list into WebKit's compiled-list store, in a process of its
// own, so the memory the compiler takes is given back when it exits and never stays in the browser.
//   tolva-rules <store folder> <identifier> <list.json>
// Exit status 0 when the list is in the store; otherwise 1, with WebKit's reason on standard error.
#include <webkit/webkit.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct Outcome {
  GMainLoop* loop = nullptr;
  int status = 1;
};

void saved(GObject* source, GAsyncResult* result, gpointer data) {
  auto* outcome = static_cast<Outcome*>(data);
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  if (filter) {
    webkit_user_content_filter_unref(filter);
    outcome->status = 0;
  } else {
    std::fprintf(stderr, "%s\n", error && error->message && *error->message ? error->message
                                                                              : "Compiling the block list failed");
  }
  if (error) g_error_free(error);
  g_main_loop_quit(outcome->loop);
}

// WebKit writes the compiler's intermediate files (several megabytes each) to the temporary folder and
// leaves them there when a compile is cut off. Each compile works in a folder of its own beside the store,
// and clears the folders of compiles that are no longer running.
std::filesystem::path useOwnScratchFolder(const std::filesystem::path& store) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path scratch = fs::absolute(store, ec).parent_path() / "RulesScratch";
  for (const auto& entry : fs::directory_iterator(scratch, ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (pid == getpid() || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    fs::remove_all(entry.path(), ec);
  }
  const fs::path own = scratch / std::to_string(getpid());
  fs::create_directories(own, ec);
  if (ec) return {};
  setenv("TMPDIR", own.c_str(), 1);
  return own;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tolva-rules <store folder> <identifier> <list.json>\n");
    return 2;
  }
  GError* error = nullptr;
  GMappedFile* list = g_mapped_file_new(argv[3], FALSE, &error);
  if (!list) {
    std::fprintf(stderr, "The block list could not be read: %s\n", error ? error->message : argv[3]);
    if (error) g_error_free(error);
    return 1;
  }
  GBytes* bytes = g_mapped_file_get_bytes(list);
  const std::filesystem::path scratch = useOwnScratchFolder(argv[1]);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(argv[1]);
  Outcome outcome;
  outcome.loop = g_main_loop_new(nullptr, FALSE);
  webkit_user_content_filter_store_save(store, argv[2], bytes, nullptr, saved, &outcome);
  g_main_loop_run(outcome.loop);
  g_main_loop_unref(outcome.loop);
  g_object_unref(store);
  g_bytes_unref(bytes);
  g_mapped_file_unref(list);
  std::error_code ec;
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
  return outcome.status;
}
