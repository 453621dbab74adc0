#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/text.h>
#include <sigc++/connection.h>

namespace tolva {

class AddressEntry;

// The text of the address field. It shows what the address entry says the field shows (the picked offer's
// key, else the typed text and its completion, with the completed part selected), hands every edit to the
// entry, and turns Return and the arrows into the entry's operations. Decisions stay in AddressEntry.
class AddressField : public Gtk::Text {
 public:
  static constexpr const char* placeholder = "Enter a web address";

  explicit AddressField(AddressEntry& entry);
  ~AddressField() override;

  // A key the field answers itself: Return submits, Down and Up move the pick. Returns whether it was taken.
  bool command(unsigned keyval);
  // Takes the keyboard with everything selected: at once when the field is shown, else on the next turn of
  // the main loop.
  void focusSoon();
  // The text last written from the model side or accepted from the user.
  const std::string& synced() const { return synced_; }

  // Selects from a character position to the end; nothing when the text is shorter.
  void selectTail(int from);
  // Characters (not bytes) of a UTF-8 text: the field's selection is counted in characters.
  static int characters(const std::string& text);

 private:
  void edited();
  void showModel();
  void holdSelection();
  void takeFocus();

  AddressEntry& entry_;
  int answered_ = -1;    // the focus request last served
  std::string synced_;
  bool deleting_ = false;  // the last edit removed text without inserting any
  bool writing_ = false;   // the field's text is being set from the model
  bool typing_ = false;    // an edit is being handed to the entry
  std::vector<sigc::connection> watch_;
  sigc::connection focus_;
  std::optional<std::pair<int, int>> held_;  // the completion's selection, kept until the next key or click
  std::string heldText_;
};

}  // namespace tolva
