// Content-blocking benchmark: converting and assembling the seven filter lists, WebKit's compile of the
// result, and the load of the already compiled list at start, each reported on its own.
//
//   perf_shield [rounds] [--convert-only]
#include <glib.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "shield/FilterConverter.h"
#include "shield/FilterLists.h"
#include "shield/ListAssembly.h"
#include "shield/Shield.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes one result from stage to stage: the filter texts become a single JSON rule list, the
// compile stores it under an id taken from its digest, and both load stages look for it in that
// same folder. The order therefore matters, as the loads time a cached list only after the compile
// has succeeded. WebKit's calls are asynchronous; each is made to wait by turning the main context
// until its callback sets a flag. Stages that repeat collect one sample per round, and report
// sorts and prints them.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// TRUE makes each turn sleep until there is an event, so waiting burns no processor time. The flag
// must be set by something dispatched from this same context, otherwise the loop does not end.
void runUntil(const bool& flag) {
  while (!flag) g_main_context_iteration(nullptr, TRUE);
}

// Takes its own copy to sort and needs at least one sample, which the minimum of one round
// ensures. With five samples the median is the third smallest.
void report(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  std::printf("%-40s min %9.1f ms   median %9.1f ms   (%zu runs)\n", what, samples.front(),
              samples[samples.size() / 2], samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Zero, a negative number or text that is no number becomes one round, so the sample lists are
  // never empty.
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string assets = TOLVA_SHIELD_ASSETS;
  const std::vector<std::pair<std::string, std::string>> files{
      {"easylist", assets + "/thirdparties/easylist/easylist.txt"},
      {"easyprivacy", assets + "/thirdparties/easylist/easyprivacy.txt"},
      {"ublock-filters", assets + "/ublock/filters.min.txt"},
      {"ublock-badware", assets + "/ublock/badware.min.txt"},
      {"ublock-privacy", assets + "/ublock/privacy.min.txt"},
      {"ublock-quick-fixes", assets + "/ublock/quick-fixes.min.txt"},
      {"ublock-unbreak", assets + "/ublock/unbreak.min.txt"},
  };
  std::vector<std::pair<std::string, std::string>> texts;
  std::size_t lines = 0, bytes = 0;
  for (const auto& [name, path] : files) {
    auto text = tolva::AtomicFile::read(path);
    // One missing list ends the run, since figures over fewer lists could not be compared with
    // others.
    if (!text) {
      std::fprintf(stderr, "missing %s\n", path.c_str());
      return 1;
    }
    lines += tolva::FilterConverter::splitLines(*text).size();
    bytes += text->size();
    // The text is moved, not copied, so its size and lines are taken before this.
    texts.emplace_back(name, std::move(*text));
  }
  std::printf("input: 7 lists, %zu lines, %.1f MB\n", lines, bytes / 1e6);

  // 1. Conversion and assembly (the hosts lists included), on this one thread.
  std::vector<double> convert;
  // Outlives the loop because the last round's JSON is what WebKit compiles below. The input does
  // not change between rounds.
  tolva::ListAssembly::Result result;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    // A new assembly each round, with the host rules made inside the timed span, so no round
    // profits from the one before.
    tolva::ListAssembly assembly(tolva::FilterLists::hostRules());
    for (const auto& [name, text] : texts) assembly.addList(name, text);
    result = assembly.assemble();
    convert.push_back(ms(Clock::now() - start));
  }
  std::printf("output: %zu rules (%zu blocks, %zu element hiding, %zu exceptions), %.1f MB\n", result.total(),
              result.blocks, result.cosmetics, result.exceptions, result.json.size() / 1e6);
  report("conversion + assembly", convert);
  // Looked for only as the second argument, so a round count has to stand before it: "5
  // --convert-only".
  if (argc > 2 && std::string(argv[2]) == "--convert-only") return 0;

  // 2. WebKit's compile of the result.
  char folderTemplate[] = "/tmp/tolva-shield-bench.XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  std::filesystem::path root = folderTemplate;
  std::filesystem::path shieldFolder = root / "Shield";
  tolva::AtomicFile::ensureFolder(shieldFolder);
  // Written beside the compiled rules, because the Shield made in the last stage is given this
  // folder and starts from the file.
  tolva::AtomicFile::write(shieldFolder / "ublock.json", result.json);
  // Made with Shield's own prefix and digest, so the same JSON gives the same id and the later
  // loads can find what is compiled here.
  std::string id = std::string(tolva::Shield::idPrefix) + tolva::Shield::digest(result.json).substr(0, 12);
  {
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new((shieldFolder / "Rules").c_str());
    // g_bytes_new copies the whole JSON; doing that before the clock starts keeps the copy out of
    // the compile time.
    GBytes* source = g_bytes_new(result.json.data(), result.json.size());
    bool done = false;
    auto start = Clock::now();
    webkit_user_content_filter_store_save(
        store, id.c_str(), source, nullptr,
        [](GObject* s, GAsyncResult* r, gpointer data) {
          GError* error = nullptr;
          // The finish call hands over a reference to the filter, which is released at once as
          // only the time matters. The flag is set after a failure too, so the wait ends either
          // way.
          auto* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(s), r, &error);
          if (!filter) std::fprintf(stderr, "compile failed: %s\n", error ? error->message : "?");
          else webkit_user_content_filter_unref(filter);
          if (error) g_error_free(error);
          *static_cast<bool*>(data) = true;
        },
        &done);
    // The callback writes to done on this stack frame, so the block must not be left before it has
    // run.
    runUntil(done);
    report("WebKit compile", {ms(Clock::now() - start)});
    g_bytes_unref(source);
    g_object_unref(store);
  }

  // 3. The cached load: WebKit's store alone, and Shield's whole reload at start (read the file, count,
  // digest, load from the store) on a fresh object each time.
  std::vector<double> storeLoad, startLoad;
  for (int i = 0; i < rounds; ++i) {
    // Opened anew each round and before the clock starts, so the sample holds the load alone.
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new((shieldFolder / "Rules").c_str());
    bool done = false;
    auto start = Clock::now();
    webkit_user_content_filter_store_load(
        store, id.c_str(), nullptr,
        [](GObject* s, GAsyncResult* r, gpointer data) {
          auto* filter = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(s), r, nullptr);
          if (filter) webkit_user_content_filter_unref(filter);
          *static_cast<bool*>(data) = true;
        },
        &done);
    runUntil(done);
    storeLoad.push_back(ms(Clock::now() - start));
    g_object_unref(store);
  }
  report("cached load (store)", storeLoad);
  for (int i = 0; i < rounds; ++i) {
    // A settings file of its own for each round, so nothing one Shield saves can change the next
    // one's start.
    tolva::Defaults defaults(root / ("defaults-" + std::to_string(i) + ".json"));
    tolva::Shield shield(defaults, shieldFolder, std::nullopt);
    bool done = false;
    // Connected before reload is called, so a signal sent during that call is not missed.
    shield.compiled.connect([&] { done = true; });
    auto start = Clock::now();
    shield.reload();
    while (!done && !shield.trouble()) g_main_context_iteration(nullptr, TRUE);
    startLoad.push_back(ms(Clock::now() - start));
    // Trouble ends the wait as well as the signal does, so the sample of a failed reload is
    // announced on the error output.
    if (shield.trouble()) std::fprintf(stderr, "reload: %s\n", shield.trouble()->c_str());
  }
  report("cached load at start (Shield reload)", startLoad);

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
