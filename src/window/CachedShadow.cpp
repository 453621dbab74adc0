/*
 * Draws a box's soft shadow through two caches. draw() has blur() render the shadow into an image
 * only when the size, look or pixel scale differ from the last call, then wraps that image in a
 * render node placed for the box's position, scale and opacity. While nothing differs, the same
 * node is appended again. One object holds one shadow, so sharing it between boxes of different
 * sizes would blur on each switch.
 */
#include "window/CachedShadow.h"

#include <algorithm>
#include <cmath>

namespace tolva {

CachedShadow::~CachedShadow() {
  if (node_) gsk_render_node_unref(node_);
}

void CachedShadow::blur(float width, float height, const Look& look, int pixels) {
  // The toolkit's own shadow, drawn once off screen: the same blur and corners as a box-shadow, and
  // nothing under the box itself.
  GskRoundedRect outline;
  // Centred on the origin, so extent_ comes out relative to the box's centre and does not depend
  // on where the box stands.
  graphene_rect_t box = GRAPHENE_RECT_INIT(-width / 2, -height / 2, width, height);
  // The radius stops at half the shorter side: a 40 by 10 box with radius 8 gets 5.
  gsk_rounded_rect_init_from_rect(&outline, &box, std::min({look.radius, width / 2, height / 2}));
  GskRenderNode* shadow = gsk_outset_shadow_node_new(&outline, &look.colour, look.dx, look.dy, 0, look.blur);
  gsk_render_node_get_bounds(shadow, &extent_);
  const int w = static_cast<int>(std::ceil(extent_.size.width)), h = static_cast<int>(std::ceil(extent_.size.height));
  image_ = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, std::max(w * pixels, 1), std::max(h * pixels, 1));
  cairo_surface_set_device_scale(image_->cobj(), pixels, pixels);
  cairo_t* cr = cairo_create(image_->cobj());
  cairo_translate(cr, -extent_.origin.x, -extent_.origin.y);
  gsk_render_node_draw(shadow, cr);
  cairo_destroy(cr);
  gsk_render_node_unref(shadow);
  width_ = width;
  height_ = height;
  look_ = look;
  pixels_ = pixels;
}

void CachedShadow::draw(GtkSnapshot* snapshot, const graphene_rect_t& box, const Look& look, int pixels,
                        float scale, float opacity) {
  const float w = box.size.width, h = box.size.height;
  if (w <= 0 || h <= 0 || opacity <= 0) return;
  const bool fresh = !image_ || w != width_ || h != height_ || pixels != pixels_ || !(look == look_);
  if (fresh) blur(w, h, look, pixels);
  if (fresh || !node_ || !graphene_rect_equal(&box, &box_) || scale != scale_ || opacity != opacity_) {
    const float cx = box.origin.x + w / 2, cy = box.origin.y + h / 2;
    // The image counts device pixels; dividing gives back layout units, 120 pixels at scale 2
    // being 60.
    const float iw = static_cast<float>(image_->get_width()) / pixels;
    const float ih = static_cast<float>(image_->get_height()) / pixels;
    graphene_rect_t area =
        GRAPHENE_RECT_INIT(cx + scale * extent_.origin.x, cy + scale * extent_.origin.y, scale * iw, scale * ih);
    GtkSnapshot* own = gtk_snapshot_new();
    cairo_t* cr = gtk_snapshot_append_cairo(own, &area);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image_->cobj(), extent_.origin.x, extent_.origin.y);
    if (opacity >= 1) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, opacity);
    cairo_destroy(cr);
    if (node_) gsk_render_node_unref(node_);
    node_ = gtk_snapshot_free_to_node(own);
    box_ = box;
    scale_ = scale;
    opacity_ = opacity;
  }
  if (node_) gtk_snapshot_append_node(snapshot, node_);
}

}  // namespace tolva
