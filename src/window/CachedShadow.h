#pragma once
#include <cairomm/surface.h>
#include <gtk/gtk.h>

namespace tolva {

// A soft shadow around a rounded box, blurred once and kept. The software renderer blurs a box shadow
// again, and masks it over the whole redrawn area side by side, on every frame that touches it: the
// costliest step of a key typed next to one. This one is an image drawn once per size and colour, and a
// drawing kept while nothing moved, so a redraw beside it neither blurs nor counts it as changed.
class CachedShadow {
 public:
  struct Look {
    float dx = 0, dy = 0;  // offset
    float blur = 0;        // as a box-shadow's blur radius
    float radius = 0;      // of the box's corners
    GdkRGBA colour{};
    bool operator==(const Look& o) const {
      return dx == o.dx && dy == o.dy && blur == o.blur && radius == o.radius && gdk_rgba_equal(&colour, &o.colour);
    }
  };

  CachedShadow() = default;
  CachedShadow(const CachedShadow&) = delete;
  CachedShadow& operator=(const CachedShadow&) = delete;
  ~CachedShadow();

  // Appends the shadow of a box at these bounds (in the snapshot's coordinates), scaled about the box's
  // centre, blur and all, and faded to this opacity. `pixels` is the display's scale factor.
  void draw(GtkSnapshot* snapshot, const graphene_rect_t& box, const Look& look, int pixels, float scale = 1,
            float opacity = 1);

 private:
  void blur(float width, float height, const Look& look, int pixels);

  // The shadow of a box of the last size, at full strength, with its extent from the box's centre.
  Cairo::RefPtr<Cairo::ImageSurface> image_;
  float width_ = 0, height_ = 0;
  Look look_;
  int pixels_ = 0;
  graphene_rect_t extent_{};
  // The last drawing and what it was drawn for.
  GskRenderNode* node_ = nullptr;
  graphene_rect_t box_{};
  float scale_ = 0, opacity_ = 0;
};

}  // namespace tolva
