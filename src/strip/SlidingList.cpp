/*
 * Lays out and draws a run of pills along one axis, where just some tabs need to have a widget.
 * slots_ holds the reckoned extent of every tab, places_ says which tab each widget stands for,
 * and pills() joins the two for measuring, allocating and drawing. Allocation hands the resulting
 * slots to motion_, which works out the offsets, the lift and the highlight's span. While motion_
 * is moving, a tick callback advances it and asks for a redraw; the shifts are applied in
 * snapshot_vfunc(), so the allocations stay put.
 */
#include "strip/SlidingList.h"

#include "controls/Animations.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace tolva {

namespace {

// Tells the state report how far from its slot a tab is drawn, across and down.
void tellShift(Gtk::Widget& pill, double shift, bool vertical) {
  // The numbers are allocated once per pill and freed together with the widget that carries them.
  auto* drawn = static_cast<double*>(g_object_get_data(G_OBJECT(pill.gobj()), SlidingList::shiftKey));
  if (!drawn) {
    drawn = new double[2]{0, 0};
    g_object_set_data_full(G_OBJECT(pill.gobj()), SlidingList::shiftKey, drawn,
                           [](gpointer data) { delete[] static_cast<double*>(data); });
  }
  drawn[0] = vertical ? 0 : shift;
  drawn[1] = vertical ? shift : 0;
}

}  // namespace

SlidingList::SlidingList(Gtk::Orientation orientation) : vertical_(orientation == Gtk::Orientation::VERTICAL) {
  set_overflow(Gtk::Overflow::VISIBLE);
  glow_.add_css_class("tolva-glow");
  glow_.set_can_target(false);
  // Parented first, so the glow leads the child list; order() starts from it and lines the pills
  // up behind it.
  glow_.set_parent(*this);
  // Held by the holder itself, so the report never reads what is gone.
  drawnHighlight_ = new double[4]{0, 0, 0, 0};
  g_object_set_data_full(G_OBJECT(glow_.gobj()), highlightKey, drawnHighlight_,
                         [](gpointer data) { delete[] static_cast<double*>(data); });
}

SlidingList::~SlidingList() {
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
  while (Gtk::Widget* child = get_first_child()) child->unparent();
}

// A pill counts if it is visible, has been given a place by order() and that place lies within the
// current extents. A pill whose index is past the end is left out until setExtents() covers it.
std::vector<SlidingList::Placed> SlidingList::pills() const {
  std::vector<Placed> out;
  const int count = slots_.count();
  for (auto* child = const_cast<SlidingList*>(this)->get_first_child(); child; child = child->get_next_sibling()) {
    if (child == &glow_ || !child->get_visible()) continue;
    auto found = places_.find(child);
    if (found != places_.end() && found->second < count) out.push_back({child, found->second});
  }
  return out;
}

// The new pill goes last and has no place yet, so it is neither laid out nor drawn until order()
// names it.
void SlidingList::append(Gtk::Widget& pill) {
  pill.add_css_class("slid");
  gtk_widget_insert_before(pill.gobj(), GTK_WIDGET(gobj()), nullptr);
}

void SlidingList::setExtents(std::vector<double> extents) {
  slots_.setExtents(extents);
  queue_resize();
}

// The index is the tab's place among all tabs, not its position in this vector, so gaps are fine.
// Widgets that aren't children of this list are skipped, and a sibling is moved just when it
// stands in the wrong spot.
void SlidingList::order(const std::vector<Placed>& pills) {
  std::unordered_map<const Gtk::Widget*, int> places;
  Gtk::Widget* previous = &glow_;
  for (const Placed& placed : pills) {
    Gtk::Widget* pill = placed.pill;
    if (pill->get_parent() != this) continue;
    places[pill] = placed.index;
    if (pill->get_prev_sibling() != previous) pill->insert_after(*this, *previous);
    previous = pill;
  }
  // The same tabs in the same places: nothing moves.
  if (places == places_) return;
  places_ = std::move(places);
  queue_resize();
}

int SlidingList::asked(Gtk::Widget& pill, int across) const {
  int min = 0, natural = 0, ignored = 0;
  pill.measure(vertical_ ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL, across, min, natural, ignored,
               ignored);
  return min;
}

void SlidingList::setLive(Gtk::Widget* pill) {
  if (pill == live_) return;
  live_ = pill;
  // Before the first layout there is no slot to slide from, so the highlight moves without
  // animation until placed_ is set.
  motion_.select(pill ? pill->gobj() : nullptr, placed_ && get_mapped() && Animations::wanted());
  animate();
}

void SlidingList::carry(Gtk::Widget& pill, double travel) {
  motion_.carry(pill.gobj(), travel);
  animate();
}

void SlidingList::drop(Gtk::Widget& pill) {
  motion_.drop(pill.gobj(), get_mapped() && Animations::wanted());
  animate();
}

Gtk::SizeRequestMode SlidingList::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void SlidingList::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                            int& natural_baseline) const {
  minimum = natural = 0;
  minimum_baseline = natural_baseline = -1;
  const auto all = pills();
  const bool along = (orientation == Gtk::Orientation::VERTICAL) == vertical_;
  if (along) {
    // Every tab as reckoned, those with a widget as they ask: the strip reckons its pills' widths.
    double total = slots_.length();
    // Each widget's real size replaces its reckoned one: with a reckoned length of 90 and one row
    // asking 34 where 30 was reckoned, the list asks for 94.
    for (const Placed& placed : all) total += asked(*placed.pill, -1) - slots_.extent(placed.index);
    minimum = natural = std::max(0, static_cast<int>(std::lround(total)));
    return;
  }
  for (const Placed& placed : all) {
    int min = 0, nat = 0, ignored = 0;
    placed.pill->measure(orientation, -1, min, nat, ignored, ignored);
    minimum = std::max(minimum, min);
    natural = std::max(natural, nat);
  }
}

void SlidingList::size_allocate_vfunc(int width, int height, int) {
  std::vector<RowMotion::Slot> slots;
  // What the tabs with a widget before this one ask beyond their reckoning.
  double beyond = 0;
  // Pills come in child order, which order() keeps, so the excess adds up from the start. With
  // reckoned starts 0, 30 and 60 and extents of 30, a first row asking 34 leaves beyond at 4 and
  // puts the next two at 34 and 64.
  for (const Placed& placed : pills()) {
    Gtk::Widget* pill = placed.pill;
    const int at = static_cast<int>(std::lround(slots_.start(placed.index) + beyond));
    int minW = 0, natW = 0, minH = 0, natH = 0, ignored = 0;
    if (vertical_) {
      // A row as wide as the column, as tall as it asks.
      pill->measure(Gtk::Orientation::VERTICAL, width, minH, natH, ignored, ignored);
      pill->size_allocate(Gdk::Rectangle(0, at, width, minH), -1);
      slots.push_back({pill->gobj(), static_cast<double>(at), static_cast<double>(minH)});
      beyond += minH - slots_.extent(placed.index);
      continue;
    }
    pill->measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, ignored, ignored);
    pill->measure(Gtk::Orientation::VERTICAL, minW, minH, natH, ignored, ignored);
    // A pill is no taller than the strip and is centred in what is left: 28 in a strip of 40
    // starts at 6.
    const int h = std::min(height, natH);
    pill->size_allocate(Gdk::Rectangle(at, (height - h) / 2, minW, h), -1);
    slots.push_back({pill->gobj(), static_cast<double>(at), static_cast<double>(minW)});
    beyond += minW - slots_.extent(placed.index);
  }
  // Its style is looked up, so it must be in the layout; it takes no room and no clicks.
  glow_.size_allocate(Gdk::Rectangle(0, 0, 0, 0), -1);
  motion_.laidOut(slots, placed_ && get_mapped() && Animations::wanted());
  // A pill made live before the first layout is selected again now that its slot is known, without
  // animation. This has to come after laidOut() and before placed_ is set.
  if (live_ && !placed_) motion_.select(live_->gobj(), false);
  placed_ = true;
  animate();
}

void SlidingList::animate() {
  queue_draw();
  // One callback serves all motion; ticking_ keeps a second from being added. A lastFrame_ of 0
  // marks the first frame, which has no earlier time to measure from.
  if (motion_.moving() && !ticking_) {
    lastFrame_ = 0;
    ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &SlidingList::tick, this, nullptr);
  }
}

int SlidingList::tick(GtkWidget*, GdkFrameClock* clock, void* self) {
  auto* row = static_cast<SlidingList*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // Frame times are in microseconds, so a difference of 20000 gives 0.02 seconds. The first frame
  // counts as a sixtieth.
  const double seconds = row->lastFrame_ ? static_cast<double>(now - row->lastFrame_) / 1e6 : 1.0 / 60;
  row->lastFrame_ = now;
  row->motion_.advance(seconds);
  // Only drawn anew: the pills keep their slots, so nothing is laid out again.
  row->queue_draw();
  if (row->motion_.moving()) return G_SOURCE_CONTINUE;
  row->ticking_ = 0;
  return G_SOURCE_REMOVE;
}

void SlidingList::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  std::vector<Gtk::Widget*> all;
  for (const Placed& placed : pills()) all.push_back(placed.pill);
  // The highlight first, behind every pill, at the height of the live pill.
  drawnHighlight_[2] = 0;
  if (auto span = motion_.highlight(); span && live_ && live_->get_parent() == this) {
    const auto box = live_->get_allocation();
    GtkStyleContext* look = gtk_widget_get_style_context(GTK_WIDGET(glow_.gobj()));
    if (vertical_) {
      drawnHighlight_[0] = box.get_x();
      drawnHighlight_[1] = span->x;
      drawnHighlight_[2] = box.get_width();
      drawnHighlight_[3] = span->width;
    } else {
      drawnHighlight_[0] = span->x;
      drawnHighlight_[1] = box.get_y();
      drawnHighlight_[2] = span->width;
      drawnHighlight_[3] = box.get_height();
    }
    gtk_snapshot_render_background(raw, look, drawnHighlight_[0], drawnHighlight_[1], drawnHighlight_[2],
                                   drawnHighlight_[3]);
  }
  // The carried pill (or the one still settling after its drop) goes on top, the others in order.
  auto carried = motion_.carried();
  Gtk::Widget* top = nullptr;
  double topLift = 0;
  // A carried pill counts as fully lifted. Since the comparison is strict, pills at rest with no
  // lift leave top null and all are drawn in order.
  for (Gtk::Widget* pill : all) {
    const double lift = carried && *carried == pill->gobj() ? 1.0 : motion_.lift(pill->gobj());
    if (lift > topLift) {
      top = pill;
      topLift = lift;
    }
  }
  // The offset is added as a translation around the child's own allocation. A pill at rest skips
  // the save and restore.
  auto draw = [&](Gtk::Widget* pill) {
    const double shift = motion_.offset(pill->gobj());
    tellShift(*pill, shift, vertical_);
    if (shift == 0) {
      gtk_widget_snapshot_child(GTK_WIDGET(gobj()), pill->gobj(), raw);
      return;
    }
    gtk_snapshot_save(raw);
    graphene_point_t at = vertical_ ? GRAPHENE_POINT_INIT(0, static_cast<float>(shift))
                                    : GRAPHENE_POINT_INIT(static_cast<float>(shift), 0);
    gtk_snapshot_translate(raw, &at);
    gtk_widget_snapshot_child(GTK_WIDGET(gobj()), pill->gobj(), raw);
    gtk_snapshot_restore(raw);
  };
  for (Gtk::Widget* pill : all)
    if (pill != top) draw(pill);
  if (top) {
    const double shift = motion_.offset(top->gobj());
    const auto box = top->get_allocation();
    gtk_snapshot_save(raw);
    // The shadow is drawn in the list's coordinates, so it needs the pill's origin as well as its
    // shift: a row at 60 shifted by 12 gets its shadow at 72. The restore must come before
    // draw(top), which applies the shift itself and would otherwise move the pill twice.
    graphene_point_t at = vertical_ ? GRAPHENE_POINT_INIT(static_cast<float>(box.get_x()), static_cast<float>(box.get_y() + shift))
                                    : GRAPHENE_POINT_INIT(static_cast<float>(box.get_x() + shift), static_cast<float>(box.get_y()));
    gtk_snapshot_translate(raw, &at);
    GskRoundedRect outline;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(box.get_width()), static_cast<float>(box.get_height()));
    gsk_rounded_rect_init_from_rect(&outline, &bounds, 9);
    // The shadow fades with the lift, so a pill settling at half lift has an opacity of 0.07.
    const GdkRGBA shade{0, 0, 0, static_cast<float>(0.14 * topLift)};
    gtk_snapshot_append_outset_shadow(raw, &outline, &shade, 0, 4, 0, 12);
    gtk_snapshot_restore(raw);
    draw(top);
  }
}

}  // namespace tolva
