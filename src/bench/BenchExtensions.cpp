#include "bench/BenchExtensions.h"

#include <filesystem>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "browser/ExtensionManager.h"
#include "browser/ExtensionQuestions.h"
#include "core/Storage.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

namespace {

ExtensionManager* managerOf(Bench& bench) { return bench.host() ? bench.host()->extensionManager() : nullptr; }

// "yes" counts only in a test run: elsewhere the user is always asked.
bool yes(const json& request) { return Storage::isProbe() && Bench::boolean(request, "yes").value_or(false); }

const char* noManager = "this browser runs without extensions";

}  // namespace

json BenchExtensions::report(const ExtensionManager& manager) {
  json list = json::array();
  for (const auto& record : manager.installed()) {
    auto context = manager.context(record.id);
    json reported = json::array();
    if (auto it = manager.errors().find(record.id); it != manager.errors().end())
      for (const auto& line : it->second) reported.push_back(line);
    json errors = json::array();
    std::string action, base;
    bool popup = false;
    if (context) {
      base = context->baseUrl();
      for (const auto& line : context->errors()) errors.push_back(line);
      if (const auto& declared = context->extension().action()) {
        action = declared->defaultTitle.empty() ? context->extension().name() : declared->defaultTitle;
        popup = !declared->defaultPopup.empty();
      }
    }
    list.push_back({{"id", record.id},
                    {"name", record.name},
                    {"version", record.version},
                    {"enabled", record.enabled},
                    {"loaded", context != nullptr},
                    {"base", base},
                    {"errors", errors},
                    {"reported", reported},
                    {"action", action},
                    {"badge", ""},
                    {"popup", popup},
                    {"pinned", record.isPinned()},
                    {"source", record.source.value_or("")}});
  }
  return {{"busy", manager.busy().value_or("")}, {"extensions", list}};
}

void BenchExtensions::list(Bench& bench, const json&, const Reply& reply) {
  auto* manager = managerOf(bench);
  if (!manager) return reply({{"busy", ""}, {"extensions", json::array()}});
  reply(report(*manager));
}

void BenchExtensions::add(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-add needs an id or link"}});
  auto* manager = managerOf(bench);
  if (!manager) return reply({{"error", noManager}});
  manager->installFromStore(*id, !yes(request));
  reply({{"started", true}});
}

void BenchExtensions::folder(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  if (!path) return reply({{"error", "ext-folder needs a path"}});
  auto* manager = managerOf(bench);
  if (!manager) return reply({{"error", noManager}});
  std::error_code ec;
  manager->loadUnpacked(std::filesystem::absolute(*path, ec), !yes(request));
  reply({{"started", true}});
}

void BenchExtensions::enable(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-enable needs an id"}});
  const bool on = Bench::boolean(request, "on").value_or(true);
  if (auto* manager = managerOf(bench)) manager->setEnabled(*id, on);
  reply({{"enabled", on}});
}

void BenchExtensions::pin(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-pin needs an id"}});
  const bool on = Bench::boolean(request, "on").value_or(true);
  if (auto* manager = managerOf(bench)) manager->setPinned(*id, on);
  reply({{"pinned", on}});
}

void BenchExtensions::reload(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-reload needs an id"}});
  if (auto* manager = managerOf(bench)) manager->reloadFromFolder(*id);
  reply({{"reloading", true}});
}

void BenchExtensions::remove(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  if (!id) return reply({{"error", "ext-remove needs an id"}});
  if (auto* manager = managerOf(bench)) manager->remove(*id);
  reply({{"removed", true}});
}

void BenchExtensions::answer(Bench& bench, const json& request, const Reply& reply) {
  auto text = Bench::text(request, "answer");
  auto* manager = managerOf(bench);
  json asked = json::array();
  if (manager) {
    auto& questions = manager->questions();
    if (text == "yes") questions.answerForTests = true;
    else if (text == "no") questions.answerForTests = false;
    else questions.answerForTests.reset();
    for (const auto& line : questions.asked()) asked.push_back(line);
  }
  reply({{"answer", text.value_or("ask")}, {"asked", asked}});
}

void BenchExtensions::page(Bench& bench, const json& request, const Reply& reply) {
  auto id = Bench::text(request, "id");
  auto* manager = managerOf(bench);
  auto context = id && manager ? manager->context(*id) : nullptr;
  if (!context) return reply({{"error", "no such extension loaded"}});
  std::string path = Bench::text(request, "path").value_or("");
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::string url = context->baseUrl() + path;
  const std::string tab = bench.host()->openBenchTab(url);
  bench.makeRoom(tab);
  reply(bench.tabRecord(tab));
}

}  // namespace tolva
