/*
 * Composes the translated title, detail and button texts for the questions about adding, updating
 * and allowing an extension.
 */
#include "extensions/InstallQuestion.h"

#include "core/InterfaceLanguage.h"

namespace tolva {

InstallQuestion InstallQuestion::toInstall(const std::string& name, const std::vector<std::string>& lines) {
  InstallQuestion question;
  question.title = tr("Add “%@” to Tolva?", {name});
  if (lines.empty()) {
    question.detail = tr("It doesn't ask for anything special.");
  } else {
    question.detail = tr("It will be able to:");
    for (const auto& line : lines) question.detail += "\n• " + line;
  }
  question.yes = tr("Add Extension");
  question.no = tr("Cancel");
  return question;
}

// The translated phrase takes the place of the name, so the title reads: Add “An update to Foo” to
// Tolva?
InstallQuestion InstallQuestion::toUpdate(const std::string& name, const std::vector<std::string>& lines) {
  return toInstall(tr("An update to %@", {name}), lines);
}

// `what` and `detail` are used as they come, so the caller passes them already translated; only
// the fallback name and the buttons are translated here.
InstallQuestion InstallQuestion::toAllow(const std::string& name, const std::string& what, const std::string& detail) {
  InstallQuestion question;
  question.title = (name.empty() ? tr("An extension") : name) + " " + what;
  question.detail = detail;
  question.yes = tr("Allow");
  question.no = tr("Don't Allow");
  return question;
}

}  // namespace tolva
