#pragma once
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "browser/welcome/WelcomeImport.h"
#include "core/Glyph.h"
#include "core/Lifetime.h"

namespace tolva {

class PanelsModel;
class Preferences;
class WelcomeDefaultBrowser;

// The first-start walk through four pages: greeting, import, tab layout and marks, default browser. One
// flow per showing of the panel, starting on the greeting with every import part wanted. Each choice is
// stored the moment it is made; finishing (or skipping) only records that the person has been welcomed
// and closes the panel.
class WelcomeFlow {
 public:
  static constexpr int pages = 4;

  WelcomeFlow(Preferences& prefs, PanelsModel& panels, WelcomeImport& import, WelcomeDefaultBrowser& desktop);
  ~WelcomeFlow();
  WelcomeFlow(const WelcomeFlow&) = delete;
  WelcomeFlow& operator=(const WelcomeFlow&) = delete;

  // Navigation.
  int page() const { return page_; }
  bool forward() const { return forward_; }  // direction of the last page change
  bool showsBack() const { return page_ >= 1; }
  bool showsSkip() const { return page_ < pages - 1; }
  bool onLastPage() const { return page_ == pages - 1; }
  // The primary button: the next page, or finishing on the last one.
  void next();
  void back();
  // "Skip" and "Open Tolva": welcomed from now on, and the panel goes.
  void finish();

  // The import page. The sources are read afresh on each call.
  std::vector<WelcomeImport::Source> sources() const;
  // The picked source, else the first one found.
  std::optional<WelcomeImport::Source> source() const;
  void pick(const WelcomeImport::Source& source);
  bool wants(WelcomeImport::Part part) const;
  void setWants(WelcomeImport::Part part, bool on);
  bool bringing() const { return bringing_; }
  const std::optional<std::string>& brought() const { return brought_; }
  // Import is offered while idle, never again after a result, and only with a part wanted.
  bool canImport() const;
  void bringOver();
  // The line one finished part adds to the result.
  static std::string line(WelcomeImport::Part part, const WelcomeImport::Brought& brought);

  // The layout page. It follows the settings also when they change elsewhere (a key, the settings panel).
  bool sidebar() const { return sidebar_; }
  void chooseLayout(bool sidebar);
  Glyph glyph() const { return glyph_; }
  void chooseGlyph(Glyph glyph);

  // The default-browser page: read once when the flow is made, again when the desktop answers.
  bool isDefault() const { return isDefault_; }
  bool asked() const { return asked_; }
  void makeDefault();

  // Anything shown changed.
  sigc::signal<void()> changed;

 private:
  void partDone(WelcomeImport::Part part, const WelcomeImport::Brought& brought);
  void importDone();

  Preferences& prefs_;
  PanelsModel& panels_;
  WelcomeImport& import_;
  WelcomeDefaultBrowser& desktop_;
  int page_ = 0;
  bool forward_ = true;
  std::optional<WelcomeImport::Source> picked_;
  bool wantsPasswords_ = true, wantsBookmarks_ = true, wantsHistory_ = true;
  bool bringing_ = false;
  std::optional<std::string> brought_;
  std::vector<std::string> lines_;
  int pending_ = 0;
  bool sidebar_ = false;
  Glyph glyph_ = Glyph::letters;
  sigc::connection sidebarChanged_, glyphChanged_;
  bool isDefault_ = false;
  bool asked_ = false;
  Lifetime lifetime_;
};

}  // namespace tolva
