#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/text.h>
#include <sigc++/connection.h>

namespace tolva {

class AddressEntry;

// The text of the address field. It shows what the address entry says the field shows (the picked offer's
// key, else the typed text and its completion, the completed part drawn as selected), hands every edit to
// the entry, and turns Return and the arrows into the entry's operations. Decisions stay in AddressEntry.
// The completion is drawn, not selected: a real selection takes the display's primary selection, and every
// web process on the display asks the window about it again on every key.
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

  // Shows the text from a character position to the end as the completion (drawn as selected, the caret
  // before it); nothing when the text is shorter.
  void selectTail(int from);
  // The completion shown, in characters from and to; none once accepted, deleted or typed over.
  std::optional<std::pair<int, int>> completion() const { return tail_; }
  // Characters (not bytes) of a UTF-8 text: the field's selection is counted in characters.
  static int characters(const std::string& text);

 private:
  void edited();
  void showModel();
  void holdCaret();
  void takeFocus();
  // The text's bindings that act on the completion as on a selection.
  static void backOverTail(GtkText* text, gpointer self);
  static void deleteOverTail(GtkText* text, GtkDeleteType type, int count, gpointer self);
  static void moveOverTail(GtkText* text, GtkMovementStep step, int count, gboolean extend, gpointer self);
  // A paste is read before the toolkit takes it: one the field cannot hold is refused before the toolkit
  // has dropped the selection it would replace.
  static void pasteAsked(GtkText* text, gpointer self);
  static void pasteRead(GObject* clipboard, GAsyncResult* result, gpointer asked);
  // How many bytes the field would hold with `inserted` bytes put in place of the selection or the
  // completion.
  long bytesWith(long inserted);
  void dropTail();
  void drawTail();

  AddressEntry& entry_;
  int answered_ = -1;    // the focus request last served
  std::string synced_;
  bool deleting_ = false;  // the last edit removed text without inserting any
  bool writing_ = false;   // the field's text is being set from the model
  bool typing_ = false;    // an edit is being handed to the entry
  bool pasteRead_ = false;  // the paste under way was read and may go the toolkit's way
  std::shared_ptr<char> life_ = std::make_shared<char>();  // held weakly by a paste's reading
  std::vector<sigc::connection> watch_;
  sigc::connection focus_;
  std::optional<std::pair<int, int>> tail_;  // the completion shown, until accepted, deleted or typed over
  std::string tailText_;                     // the field's text when it was shown
  bool tinted_ = false;                      // the text carries the completion's colours
};

}  // namespace tolva
