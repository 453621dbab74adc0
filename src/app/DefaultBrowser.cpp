#include "app/DefaultBrowser.h"

#include <gio/gio.h>
#include <glibmm/main.h>

namespace tolva {

namespace {

GSubprocess* spawn(const std::vector<std::string>& argv, GSubprocessFlags flags) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  return g_subprocess_newv(args.data(), flags, nullptr);
}

}  // namespace

bool DefaultBrowser::answerIsUs(const std::string& answer) {
  std::string trimmed = answer;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ' || trimmed.back() == '\r'))
    trimmed.pop_back();
  return trimmed == desktopFile;
}

bool DefaultBrowser::isDefault() {
  GSubprocess* process = spawn(queryCommand(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                 G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  if (!process) return false;
  char* out = nullptr;
  bool ok = g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, nullptr, nullptr) &&
            g_subprocess_get_successful(process) && out && answerIsUs(out);
  g_free(out);
  g_object_unref(process);
  return ok;
}

void DefaultBrowser::makeDefault(std::function<void(bool)> done) {
  GSubprocess* process = spawn(setCommand(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                               G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  if (!process) {
    Glib::signal_idle().connect_once([done] {
      if (done) done(false);
    });
    return;
  }
  auto* held = new std::function<void(bool)>(std::move(done));
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* callback = static_cast<std::function<void(bool)>*>(data);
        auto* p = G_SUBPROCESS(source);
        bool ok = g_subprocess_wait_finish(p, result, nullptr) && g_subprocess_get_successful(p);
        if (*callback) (*callback)(ok);
        delete callback;
        g_object_unref(p);
      },
      held);
}

}  // namespace tolva
