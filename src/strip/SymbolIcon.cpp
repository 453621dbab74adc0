#include "strip/SymbolIcon.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

namespace tolva {

SymbolIcon::SymbolIcon(int size) : size_(size) {
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  set_can_target(false);
  g_object_set_data_full(G_OBJECT(gobj()), nameKey, g_strdup(""), g_free);
}

SymbolIcon::~SymbolIcon() = default;

void SymbolIcon::setIcon(const std::string& name) {
  if (name == name_) return;
  name_ = name;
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
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(self));
  GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, name_.c_str(), nullptr, size_, gtk_widget_get_scale_factor(self),
                                                      gtk_widget_get_direction(self), static_cast<GtkIconLookupFlags>(0));
  if (!icon) return;
  const Gdk::RGBA ink = get_style_context()->get_color();
  const GdkRGBA colors[4] = {*ink.gobj(), *ink.gobj(), *ink.gobj(), *ink.gobj()};
  GtkSnapshot* raw = snapshot->gobj();
  gtk_snapshot_save(raw);
  graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>((get_width() - size_) / 2),
                                            static_cast<float>((get_height() - size_) / 2));
  gtk_snapshot_translate(raw, &at);
  gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon), raw, size_, size_, colors, 4);
  gtk_snapshot_restore(raw);
  g_object_unref(icon);
}

}  // namespace tolva
