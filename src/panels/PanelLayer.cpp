/*
 * Fades a layer of panels in and out while its panel grows or shrinks. enter() and leave() set a
 * target through move(), tick() advances the spring frame by frame, and snapshot_vfunc() records
 * the value and lets paint() draw. While the layer is present, each snapshot keeps its children's
 * render nodes; after leave() has removed the children, those nodes are all that is drawn. Once
 * the motion out ends, tick() hands over to the stored callback.
 */
#include "panels/PanelLayer.h"

#include <algorithm>

#include <gtkmm/snapshot.h>
#include <sigc++/adaptors/track_obj.h>

#include "controls/Animations.h"
#include "core/Soon.h"

namespace tolva {

namespace {
constexpr size_t keptFrames = 120;
}

PanelLayer::PanelLayer(Grow grow) : grow_(grow) {}

// The frame callback holds a bare pointer to this object, so it goes first; the kept nodes are
// then released.
PanelLayer::~PanelLayer() {
  stopTicking();
  dropPieces();
}

void PanelLayer::stopTicking() {
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
  ticking_ = 0;
}

void PanelLayer::dropPieces() {
  for (Piece& piece : pieces_) gsk_render_node_unref(piece.node);
  pieces_.clear();
}

double PanelLayer::progress() const { return std::clamp(glide_.value(), 0.0, 1.0); }

void PanelLayer::enter() {
  drawn_.clear();
  Gtk::Widget* parent = get_parent();
  // Not on screen yet (the first window, a test's own wiring) or no motion wanted: there at once.
  if (!Animations::wanted() || !parent || !parent->get_mapped()) {
    glide_.jump(1);
    stopTicking();
    queue_draw();
    return;
  }
  glide_.jump(0);
  move(1);
}

bool PanelLayer::leave(std::function<void()> gone) {
  // Decided before the children are taken out. A layer unmapped, never drawn or still at 0 has
  // nothing to fade.
  const bool fades = Animations::wanted() && get_mapped() && !pieces_.empty() && glide_.value() > 0;
  // The widgets go now, as they always did: what goes with them (a model) is never drawn again.
  panel_ = nullptr;
  while (Gtk::Widget* child = get_first_child()) {
    // The overlay's main child and its added overlays are removed by different calls. Each pass
    // takes one out, until no first child is left.
    if (child == get_child()) unset_child();
    else remove_overlay(*child);
  }
  set_can_target(false);
  leaving_ = true;
  drawn_.clear();
  if (!fades) {
    stopTicking();
    return false;
  }
  gone_ = std::move(gone);
  move(0);
  return true;
}

void PanelLayer::move(double target) {
  // A target set during a motion reuses the running callback, and lastFrame_ is reset only for a
  // new one, so the next step is still measured from the last frame.
  glide_.spring(target, AnimatedValue::quick, 0.002);
  if (!ticking_) {
    lastFrame_ = 0;
    ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &PanelLayer::tick, this, nullptr);
  }
  queue_draw();
}

int PanelLayer::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* layer = static_cast<PanelLayer*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // The first frame has no predecessor and counts as a sixtieth of a second; later ones use the
  // real gap, 16667 microseconds giving about 0.0167 seconds.
  const double seconds = layer->lastFrame_ ? static_cast<double>(now - layer->lastFrame_) / 1e6 : 1.0 / 60;
  layer->lastFrame_ = now;
  layer->glide_.advance(seconds);
  layer->queue_draw();
  if (layer->glide_.moving()) return G_SOURCE_CONTINUE;
  layer->ticking_ = 0;
  if (layer->leaving_ && layer->gone_) {
    // Not from inside its own frame callback: whoever owns the layer drops it next.
    Soon::run(sigc::track_obj([layer] {
      // Moved out before the call, so it runs once and stays alive even if it destroys the layer.
      if (auto gone = std::move(layer->gone_)) gone();
    }, *layer));
  }
  return G_SOURCE_REMOVE;
}

void PanelLayer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  if (!leaving_) {
    // Each child's picture is kept: it is what fades once the children have gone.
    dropPieces();
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
      GtkSnapshot* own = gtk_snapshot_new();
      gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child->gobj(), own);
      GskRenderNode* node = gtk_snapshot_free_to_node(own);
      // A child that drew nothing gives no node. Any other node is owned by pieces_ until
      // dropPieces() releases it.
      if (!node) continue;
      Piece piece{node, child == panel_, GRAPHENE_RECT_INIT(0, 0, 0, 0)};
      // Without bounds there is no point to grow about, so the piece only fades.
      if (piece.grows && !gtk_widget_compute_bounds(child->gobj(), GTK_WIDGET(gobj()), &piece.box)) piece.grows = false;
      pieces_.push_back(piece);
    }
  }
  const double p = glide_.value();
  // At 120 entries the oldest makes way, which keeps the record from growing.
  if (drawn_.size() >= keptFrames) drawn_.erase(drawn_.begin());
  drawn_.push_back(std::clamp(p, 0.0, 1.0));
  paint(raw, p);
}

void PanelLayer::paint(GtkSnapshot* snapshot, double fraction) {
  const double opacity = std::clamp(fraction, 0.0, 1.0);
  if (opacity <= 0) return;
  // In place, the nodes are drawn as they are. A spring past 1 does not stop here: at 1.01 the
  // opacity is capped at 1 but the scale reaches 1.0003.
  if (opacity >= 1 && fraction <= 1 + 1e-9 && fraction >= 1 - 1e-9) {
    for (const Piece& piece : pieces_) gtk_snapshot_append_node(snapshot, piece.node);
    return;
  }
  // The layer as a whole fades; the panel in it grows as it fades in too.
  gtk_snapshot_push_opacity(snapshot, opacity);
  // Halfway in, the scale is 0.97 + 0.03 × 0.5 = 0.985.
  const float scale = static_cast<float>(smallest + (1 - smallest) * fraction);
  for (const Piece& piece : pieces_) {
    if (!piece.grows || grow_ == Grow::none) {
      gtk_snapshot_append_node(snapshot, piece.node);
      continue;
    }
    const float x = grow_ == Grow::topEnd ? piece.box.origin.x + piece.box.size.width
                                          : piece.box.origin.x + piece.box.size.width / 2;
    const float y = grow_ == Grow::topEnd ? piece.box.origin.y : piece.box.origin.y + piece.box.size.height / 2;
    // Moving to the fixed point, scaling, and moving back keeps that point still: the top-right
    // corner or the middle of the box.
    graphene_point_t to = GRAPHENE_POINT_INIT(x, y), back = GRAPHENE_POINT_INIT(-x, -y);
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &to);
    gtk_snapshot_scale(snapshot, scale, scale);
    gtk_snapshot_translate(snapshot, &back);
    // This comes on top of the layer's own opacity, so at 0.5 the growing panel shows at 0.25 and
    // the backdrop at 0.5.
    gtk_snapshot_push_opacity(snapshot, opacity);
    gtk_snapshot_append_node(snapshot, piece.node);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
  }
  gtk_snapshot_pop(snapshot);
}

}  // namespace tolva
