#pragma once
#include <functional>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;
class BenchExtensionViews;
class ExtensionManager;

// The extension commands: the installed extensions with their live state, and installing, switching on
// and off, pinning, reloading and removing them, opening their pages in bench tabs, and the test run's
// standing answer to the extension questions.
struct BenchExtensions {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void list(Bench&, const nlohmann::json& request, const Reply& reply);
  static void add(Bench&, const nlohmann::json& request, const Reply& reply);
  static void folder(Bench&, const nlohmann::json& request, const Reply& reply);
  static void enable(Bench&, const nlohmann::json& request, const Reply& reply);
  static void pin(Bench&, const nlohmann::json& request, const Reply& reply);
  static void reload(Bench&, const nlohmann::json& request, const Reply& reply);
  static void remove(Bench&, const nlohmann::json& request, const Reply& reply);
  static void answer(Bench&, const nlohmann::json& request, const Reply& reply);
  static void page(Bench&, const nlohmann::json& request, const Reply& reply);
  // Pressing an extension's action as its button does; reading its open popup; picturing the popup and
  // the extensions menu.
  static void press(Bench&, const nlohmann::json& request, const Reply& reply);
  static void popup(Bench&, const nlohmann::json& request, const Reply& reply);
  static void shot(Bench&, const nlohmann::json& request, const Reply& reply);
  static void menu(Bench&, const nlohmann::json& request, const Reply& reply);

  // The "extensions" reply of a manager (also for tests without a browser); the actions as the current
  // tab shows them when the window's side is given.
  static nlohmann::json report(const ExtensionManager& manager, const BenchExtensionViews* views = nullptr);
};

}  // namespace tolva
