/*
 * Draws a named icon in the widget's text colour, centred in whatever space it is given. setIcon()
 * stores the name and asks for a redraw; the picture is looked up while drawing, so it follows the
 * current scale factor and text direction. A PNG from the generated resources is used if there is
 * one, and the icon theme answers otherwise.
 */
#include "strip/SymbolIcon.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <array>
#include <filesystem>
#include <map>

#include "core/ProgramFiles.h"

namespace tolva {

namespace {

// The icon as the build drew it at this size, if it did: the program's own copy needs no SVG renderer. It
// is the shape in black, drawn in the ink's colour. Kept once read, as the theme keeps its icons: the reload
// button changes its icon twice a load.
GdkTexture* drawnAtBuild(const std::string& name, int pixels, bool rightToLeft) {
  static std::map<std::string, GdkTexture*> drawn;
  const std::string key = std::to_string(pixels) + (rightToLeft ? "<" : ">") + name;
  // A null entry counts as found too, so an icon without a usable file is looked for on disk only
  // once. The textures are held for the life of the process, and callers must not unref them.
  if (auto it = drawn.find(key); it != drawn.end()) return it->second;
  const std::filesystem::path folder = ProgramFiles::generatedResources() / "Icons" / std::to_string(pixels);
  GdkTexture* texture = nullptr;
  std::error_code ec;
  // Right to left, the "-rtl" drawing is tried before the plain one; left to right, the first
  // variant is empty and is skipped.
  for (const std::string& variant : {rightToLeft ? name + "-rtl" : std::string(), name}) {
    const std::filesystem::path file = folder / (variant + ".symbolic.png");
    if (variant.empty() || !std::filesystem::is_regular_file(file, ec)) continue;
    texture = gdk_texture_new_from_filename(file.c_str(), nullptr);
    break;
  }
  drawn[key] = texture;
  return texture;
}

}  // namespace

SymbolIcon::SymbolIcon(int size) : size_(size) {
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  set_can_target(false);
  // An empty string from the start means a reader of the key finds a string even before the first
  // setIcon().
  g_object_set_data_full(G_OBJECT(gobj()), nameKey, g_strdup(""), g_free);
}

SymbolIcon::~SymbolIcon() = default;

void SymbolIcon::setIcon(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  // Setting the data again frees the former copy through its g_free.
  g_object_set_data_full(G_OBJECT(gobj()), nameKey, g_strdup(name_.c_str()), g_free);
  queue_draw();
}

void SymbolIcon::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                               int& natural_baseline) const {
  minimum = natural = size_;
  minimum_baseline = natural_baseline = -1;
}

void SymbolIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (name_.empty()) return;
  GtkWidget* self = GTK_WIDGET(gobj());
  const int scale = gtk_widget_get_scale_factor(self);
  const Gdk::RGBA ink = get_style_context()->get_color();
  GtkSnapshot* raw = snapshot->gobj();
  gtk_snapshot_save(raw);
  // The division is between integers, so the icon starts on a whole unit: 25 wide with a size of
  // 16 gives 4, not 4.5.
  graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>((get_width() - size_) / 2),
                                            static_cast<float>((get_height() - size_) / 2));
  gtk_snapshot_translate(raw, &at);
  // The file is chosen in device pixels but drawn in a box of size_ units: size 16 at scale 2
  // takes the 32 pixel drawing.
  if (GdkTexture* shape = drawnAtBuild(name_, size_ * scale, gtk_widget_get_direction(self) == GTK_TEXT_DIR_RTL)) {
    // Every pixel takes the ink's colour; its coverage scales the ink's alpha.
    graphene_matrix_t keep;
    // Only the alpha entry is set, so the texture's own colour drops out and the offset vector
    // supplies the ink: coverage 0.5 under an ink alpha of 0.8 comes out at 0.4.
    graphene_matrix_init_from_float(&keep, std::array<float, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                 static_cast<float>(ink.get_alpha())}.data());
    graphene_vec4_t colour;
    graphene_vec4_init(&colour, static_cast<float>(ink.get_red()), static_cast<float>(ink.get_green()),
                       static_cast<float>(ink.get_blue()), 0);
    gtk_snapshot_push_color_matrix(raw, &keep, &colour);
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(size_), static_cast<float>(size_));
    gtk_snapshot_append_texture(raw, shape, &box);
    gtk_snapshot_pop(raw);
  } else if (GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(
                 gtk_icon_theme_get_for_display(gtk_widget_get_display(self)), name_.c_str(), nullptr, size_, scale,
                 gtk_widget_get_direction(self), static_cast<GtkIconLookupFlags>(0))) {
    // The four entries are the foreground, error, warning and success colours; giving each the ink
    // keeps the icon in one colour.
    const GdkRGBA colors[4] = {*ink.gobj(), *ink.gobj(), *ink.gobj(), *ink.gobj()};
    gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon), raw, size_, size_, colors, 4);
    g_object_unref(icon);
  }
  gtk_snapshot_restore(raw);
}

}  // namespace tolva
