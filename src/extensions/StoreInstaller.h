#pragma once
#include <functional>
#include <optional>
#include <string>

#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "extensions/CrxRefusal.h"
#include "extensions/StoreInstallDelegate.h"

namespace tolva {

class StorePackages;

// Installing from the store: the id found in what was pasted or clicked, the package fetched, checked and
// unpacked into the staging folder, our preparation run on it, and the folder handed to the manager with
// the question's texts. Every outcome ends in one toast, except a declined question.
class StoreInstaller {
 public:
  // language: the interface language the extension's name is read in.
  StoreInstaller(StoreInstallDelegate& delegate, StorePackages& packages, bool testRun, std::string language);

  // Finds the id and starts the install; answers the id started, or nothing after a toast saying why
  // not (no id, installed already, an install of it running). ask is honoured only in a test run: a
  // person is always asked.
  std::optional<std::string> install(const std::string& text, bool ask);
  // The id of the install started last while it runs (the store page shows it as busy).
  const std::optional<std::string>& busy() const { return busy_; }
  sigc::signal<void()> busyChanged;
  // Each install's end: the id and the toast's text (empty when declined).
  sigc::signal<void(const std::string& id, const std::string& text)> ended;

 private:
  void arrived(const std::string& id, bool ask);
  void end(const std::string& id, const std::string& text);

  StoreInstallDelegate& delegate_;
  StorePackages& packages_;
  bool testRun_;
  std::string language_;
  std::optional<std::string> busy_;
  Lifetime lifetime_;
};

}  // namespace tolva
