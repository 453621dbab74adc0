#pragma once
#include <string>

#include <gtkmm/widget.h>

namespace Gdk {
class Texture;
}

namespace tolva {

// The site tile as a widget: exactly size × size, the icon when set, else the letter. The letter takes the
// widget's CSS colour (class "mark"); the square behind it is that colour, faint.
class MarkView : public Gtk::Widget {
 public:
  // The object data under which the tile names what it draws: its letter, or "" while it shows an icon.
  static constexpr const char* letterKey = "tolva-letter";

  explicit MarkView(double size = 16);

  void setIcon(const Glib::RefPtr<Gdk::Texture>& icon);
  void setLetter(const std::string& letter);
  void setDim(bool dim);
  void setSide(double size);

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                     int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void fadeIn();
  void nameDrawn();

  Glib::RefPtr<Gdk::Texture> icon_;
  std::string letter_ = "\u2022";
  double size_;
  bool dim_ = false;
  double reveal_ = 1.0;  // 0…1 while the form changes
  gint64 fadeStart_ = 0;
  guint tick_ = 0;
};

}  // namespace tolva
