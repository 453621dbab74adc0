#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "core/Timer.h"
#include "shield/HiddenElement.h"

namespace tolva {

class Clock;

// The elements hidden on each site, kept in "hidden.json" in the support folder. Keys are site keys
// (lower-cased host without a leading "www."); a site is in the map exactly while it has a hidden element.
// Changes are written together 0.4 s after the first one, through the shared serial write queue, so an
// older file never lands after a newer one.
class HiddenElementStore {
 public:
  using Sites = std::map<std::string, std::vector<HiddenElement>>;
  // Hands the encoder for the whole file to whatever writes it; the default is the shared write queue.
  using Writer = std::function<void(const std::filesystem::path&, std::function<std::string()> encode)>;

  static constexpr double saveDelay = 0.4;

  // Reads the file; one that does not decode is set aside and the store starts empty.
  HiddenElementStore(std::filesystem::path file, Clock& clock, Writer writer = {});
  HiddenElementStore(const HiddenElementStore&) = delete;
  HiddenElementStore& operator=(const HiddenElementStore&) = delete;

  const Sites& sites() const { return sites_; }
  // The list of a site in the order its elements were hidden; empty for none or an unknown site.
  std::vector<HiddenElement> veils(const std::optional<std::string>& host) const;
  // One "<selector> { display: none !important; }" line per element, `except` left out.
  std::string css(const std::optional<std::string>& host, const std::optional<std::string>& except = {}) const;

  // A selector the site already hides is left as it was, and nothing is written.
  void add(const std::string& selector, const std::string& label, const std::optional<std::string>& note,
           const std::string& host);
  void remove(const HiddenElement& veil, const std::string& host);
  // Takes back the site's newest element; none (and nothing written) when it has none.
  std::optional<HiddenElement> undo(const std::string& host);
  // Forgets every element of a site, and writes.
  void clear(const std::string& host);

  void save();
  // Writes a pending change at once (at quit).
  void flush();
  bool saving() const { return pending_.pending(); }

  // The file's text for these sites, and the sites of a text; none when the text does not decode.
  static std::string encode(const Sites& sites);
  static std::optional<Sites> decode(const std::string& text);

  sigc::signal<void()> changed;

 private:
  void write();

  std::filesystem::path file_;
  Clock& clock_;
  Writer writer_;
  Sites sites_;
  Timer pending_;
};

}  // namespace tolva
