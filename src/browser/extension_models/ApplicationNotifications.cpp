/*
 * Passes extension notices to the desktop through the default Gio application, and withdraws them
 * by the same id. When a record is wanted, `post` and `withdraw` keep `posted_` in step with what
 * was sent, and `posted` gives it as JSON.
 */
#include "browser/extension_models/ApplicationNotifications.h"

#include <algorithm>

#include <giomm/application.h>
#include <giomm/notification.h>

namespace tolva {

void ApplicationNotifications::post(const Notice& notice) {
  auto application = Gio::Application::get_default();
  // Only a registered application has a name the desktop shows its notifications under.
  if (!application || !application->is_registered()) return;
  auto notification = Gio::Notification::create(notice.title);
  // Desktop notifications have no subtitle: the sender leads the body.
  std::string body = notice.subtitle;
  // The line break goes in only between two texts: subtitle "Mail" and body "Hi" make two lines,
  // either alone makes one.
  if (!notice.body.empty()) body += (body.empty() ? "" : "\n") + notice.body;
  notification->set_body(body);
  application->send_notification(notice.id, notification);
  if (!keepRecord_) return;
  // A notice with an id already recorded replaces the old one and moves to the end.
  std::erase_if(posted_, [&](const Notice& shown) { return shown.id == notice.id; });
  posted_.push_back(notice);
}

void ApplicationNotifications::withdraw(const std::string& id) {
  auto application = Gio::Application::get_default();
  if (application && application->is_registered()) application->withdraw_notification(id);
  std::erase_if(posted_, [&](const Notice& shown) { return shown.id == id; });
}

nlohmann::json ApplicationNotifications::posted() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& n : posted_)
    out.push_back({{"id", n.id}, {"title", n.title}, {"subtitle", n.subtitle}, {"body", n.body}});
  return out;
}

}  // namespace tolva
