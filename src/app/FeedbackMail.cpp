/*
 * Fills a mail draft with the running copy's version, build and kernel and hands it to the
 * desktop's default handler.
 */
#include "app/FeedbackMail.h"

#include <sys/utsname.h>

#include <giomm/appinfo.h>

#include "browser/MenuCommands.h"
#include "updater/InstalledCopy.h"

namespace tolva {

std::string FeedbackMail::system() {
  struct utsname name {};
  // When uname fails, the draft still names a system.
  if (uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release;
}

void FeedbackMail::send() {
  const InstalledCopy copy = InstalledCopy::running();
  const std::string mail = MenuCommands::feedbackMail(copy.version(), std::to_string(copy.build()), system());
  try {
    // Throws when no program can take the address; the caller isn't told.
    Gio::AppInfo::launch_default_for_uri(mail);
  } catch (const Glib::Error&) {
  }
}

}  // namespace tolva
