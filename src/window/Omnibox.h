#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "window/AddressField.h"
#include "controls/FadingBox.h"
#include "window/GlowCapsule.h"

namespace tolva {

class Browser;
class OfferRow;

// The address capsule: the field, and hanging under it the notice card (a refused address, else the current
// page's failure) and the offers. The window shows it while the browser says the field shows, and keeps the
// capsule in place however much hangs under it. A refusal shakes it and reddens its border until the next
// edit of the typed text.
class Omnibox : public Gtk::Box {
 public:
  static constexpr int width = 560;
  static constexpr int capsuleHeight = 50;
  static constexpr int gap = 8;

  struct Notice {
    std::string title;
    std::string detail;
    bool operator==(const Notice&) const = default;
  };
  // The card under the capsule: the refusal first, else the current tab's failure, else none.
  static std::optional<Notice> noticeFor(const Browser& browser);
  // The rest of the window is dimmed while the field is up over a tab that has an address.
  static bool over(const Browser& browser);

  explicit Omnibox(Browser& browser);
  ~Omnibox() override;

  AddressField& field() { return field_; }
  bool refused() const { return refused_; }
  int shakes() const { return shakes_; }
  bool cardShown() const { return cardIn_.shown(); }
  std::string cardTitle() const { return cardTitle_.get_text(); }
  std::string cardDetail() const { return cardDetail_.get_text(); }
  std::vector<OfferRow*> rows() const;

  // The field came into view: it takes the keyboard.
  void shown();

  static void installStyle();
  const GlowCapsule& capsule() const { return capsule_; }
  // How far the offer list has come in: 0 not there, 1 in place.
  double offersIn() const { return listIn_.progress(); }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void watchCurrent();
  void refreshCard();
  void refreshRows();
  void refreshPicked();
  void refuse();

  Browser& browser_;
  GlowCapsule capsule_;
  AddressField field_;
  Gtk::Box hang_{Gtk::Orientation::VERTICAL, gap};
  FadingBox cardIn_{FadingBox::Way::drop};
  Gtk::Box card_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Label cardTitle_, cardDetail_;
  FadingBox listIn_{FadingBox::Way::grow};
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
  bool refused_ = false;
  int shakes_ = 0;
  std::vector<sigc::connection> watch_;
  std::vector<sigc::connection> tabWatch_;
};

}  // namespace tolva
