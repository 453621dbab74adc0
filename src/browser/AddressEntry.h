#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/trackable.h>

#include "core/Lifetime.h"
#include "core/Published.h"
#include "places/Suggestion.h"

namespace tolva {

class Browser;

// The address field: what is typed, the offers under it, the inline completion, the highlighted offer, what
// Return loads, refusals, and the field opened as the tab switcher. Opening and selecting tabs, the history
// store and the preferences it reaches through the browser that owns it.
class AddressEntry : public sigc::trackable {
 public:
  explicit AddressEntry(Browser& browser);
  AddressEntry(const AddressEntry&) = delete;
  AddressEntry& operator=(const AddressEntry&) = delete;

  // ---- Observable state --------------------------------------------------------------------------------
  Published<bool> editing{false};                // the field is being edited
  Published<std::string> typed;                  // observer: refusalHint cleared, offers recomputed
  Published<std::optional<std::string>> ending;  // inline completion after the typed text
  Published<std::optional<int>> picked;          // highlighted offer
  Published<std::vector<Suggestion>> offers;     // the field's rows, in display order
  Published<int> refusals{0};                    // each increase shakes the field
  Published<std::optional<std::string>> refusalHint;
  Published<int> focusRequest{0};                // each increase focuses the field
  Published<bool> summoning{false};              // the field opened as the tab switcher

  // Stepping through the switcher with the control key held: releasing it takes the highlighted tab.
  bool cycling = false;
  // The pasteboard's text, read asynchronously; none when it holds no text. Unset: paste-and-go refuses.
  std::function<void(std::function<void(std::optional<std::string>)>)> readClipboard;

  // ---- Derived -----------------------------------------------------------------------------------------
  // What the field shows: the highlighted offer's key, else the typed text and its completion.
  std::string pickedOffer() const;
  // The field is shown while editing, with no current tab, on a blank tab and on a failed load.
  bool showsOmnibox() const;
  // The switcher's rows for a query over the current space's tabs.
  std::vector<Suggestion> tabOffers(const std::string& query) const;
  // A typed text as a URL; none when it is to be searched.
  std::optional<std::string> urlFor(const std::string& text) const;
  // The current search engine's URL for a text; none when the text cannot be searched.
  std::optional<std::string> engineURL(const std::string& text) const;
  // The text as an address, else as a search.
  std::optional<std::string> searchURL(const std::string& text) const;

  // The most bytes of UTF-8 the field holds: the toolkit's limit for a one-line text (64 KB less its
  // terminating zero), which would cut a longer text short without a word. Counted in bytes, as the toolkit
  // does: half as many Cyrillic letters fit.
  static constexpr long longest = 65534;
  // Whether an insertion that would leave the field this many bytes long is taken; when it is not, nothing
  // is inserted and the toast says why.
  bool takes(long bytesAfter);

  // ---- Operations --------------------------------------------------------------------------------------
  void change(const std::string& text);  // every edit of the field
  void updateOffers();
  void pickOffer(int step);
  void submitTyped();
  void openOffer(const Suggestion& offer);
  void edit();  // the current tab's address, to edit
  // Opens the field empty as the tab switcher. Browser::summon also closes what the switcher covers.
  void openSwitcher();
  void endEditing();
  void pasteAndGo();
  // Puts a failed load's address (the current tab's without one) back in the field to be mended.
  void editFailed(const std::optional<std::string>& url);
  // Closes the field and clears its text (which clears the hint and the offers).
  void reset();
  // Shakes the field and tells why the text was not taken.
  void refuse();

 private:
  void loadInCurrent(const std::string& url);
  void closeField();

  Browser& browser_;
  Lifetime lifetime_;  // for the pasteboard's late answer
};

}  // namespace tolva
