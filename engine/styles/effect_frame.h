// What every layer-effect renderer stands on: the effect-mask record and how a mask is
// obtained, the optional mask cache, the paint bounds of gradient and pattern geometry, and
// the shared rules for offsets, the exterior knock-out and masks that hide effects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// The effect a computed mask belongs to; part of a cached mask's key.
enum class StyleMaskKind : std::uint8_t {
  drop_shadow = 0,
  outer_glow = 1,
  inner_shadow = 2,
  inner_glow = 3,
  bevel_emboss = 4,
  stroke = 5,
  satin = 6,
  group_silhouette = 7,
};

// One computed effect mask. Its planes are row-major over a Rect that travels beside the
// entry (see style_mask_for_render); once made it is shared read-only.
struct StyleMaskEntry {
  std::vector<float> mask;
  // A second plane of the same layout: the stroke's distances for shape-burst gradient
  // strokes, the bevel's coverage; empty for every other kind.
  std::vector<float> distance;
  // Strokes over a shape with partly transparent pixels: the share of the band that lies
  // over the layer's own pixels, as a fraction of them (the inner band's coverage, 0 for an
  // outside stroke); empty where every pixel of the shape is opaque or clear.
  std::vector<float> interior;
  // The group silhouette's pixels (kind 7 only).
  std::shared_ptr<const PixelBuffer> pixels;
};

// An optional cache of effect masks, passed down the compositor by pointer. The engine
// itself never supplies one; with a null provider every mask is computed when it is needed.
class StyleMaskProvider {
 public:
  virtual ~StyleMaskProvider() = default;
  // Whether masks whose admission rect is this large are worth sharing.
  virtual bool should_cache(Rect admission) = 0;
  // A mask stored under this key (its planes cover full_mask_rect), or null.
  virtual std::shared_ptr<const StyleMaskEntry> find(const Layer& layer, StyleMaskKind kind,
                                                     unsigned index, Rect full_mask_rect,
                                                     Rect source_rect,
                                                     std::optional<Rect> mask_placement) = 0;
  // Keeps a mask under this key; a null entry records that computing it failed.
  virtual void store(const Layer& layer, StyleMaskKind kind, unsigned index, Rect full_mask_rect,
                     Rect source_rect, std::optional<Rect> mask_placement,
                     std::shared_ptr<const StyleMaskEntry> entry) = 0;

 protected:
  StyleMaskProvider() = default;
  StyleMaskProvider(const StyleMaskProvider&) = default;
  StyleMaskProvider& operator=(const StyleMaskProvider&) = default;
};

// The mask of one effect and the Rect its planes cover, which always holds the renderer's
// work rect. Without a provider make_mask(M) is called once with M the clipped mask rect,
// for groups too: a group's full mask rect can be far larger than anything drawn (a long
// sweep spans the whole offset), and its silhouette reaches the clipped rect of every
// effect. When a provider declines a non-group layer the same holds. Otherwise the mask is
// looked up and, on a miss, computed over the full mask rect and stored; when computing
// throws, a null entry is stored and the exception passes on.
template <typename MaskFn>
std::pair<std::shared_ptr<const StyleMaskEntry>, Rect> style_mask_for_render(
    StyleMaskProvider* provider, const Layer& layer, StyleMaskKind kind, unsigned index,
    Rect full_mask_rect, Rect admission_rect, Rect clipped_mask_rect, Rect source_rect,
    std::optional<Rect> mask_placement, MaskFn&& make_mask) {
  const bool group = layer.kind() == LayerKind::group;
  if (provider == nullptr || (!group && !provider->should_cache(admission_rect))) {
    return {std::make_shared<const StyleMaskEntry>(make_mask(clipped_mask_rect)),
            clipped_mask_rect};
  }
  std::shared_ptr<const StyleMaskEntry> hit =
      provider->find(layer, kind, index, full_mask_rect, source_rect, mask_placement);
  if (hit) {
    return {std::move(hit), full_mask_rect};
  }
  std::shared_ptr<const StyleMaskEntry> entry;
  try {
    entry = std::make_shared<const StyleMaskEntry>(make_mask(full_mask_rect));
  } catch (...) {
    provider->store(layer, kind, index, full_mask_rect, source_rect, mask_placement, nullptr);
    throw;
  }
  provider->store(layer, kind, index, full_mask_rect, source_rect, mask_placement, entry);
  return {std::move(entry), full_mask_rect};
}

// Paint rects of one layer in a view.
struct RasterViewBounds {
  Rect view_rect;     // the layer's paint rect in the view
  Rect visible_rect;  // its visible paint rect
};
using RasterViewTable = std::unordered_map<std::uint64_t, RasterViewBounds>;

// A per-thread table of paint rects by layer id, consulted first by paint_bounds_for_render.
// Null at thread start; the engine never sets it.
extern thread_local const RasterViewTable* raster_view_context;

// The canvas of the document whose layers this thread is drawing, {0, 0, width, height}:
// effect gradients not aligned with their layer are laid over it. Empty at thread start and
// whenever no document walk is under way (effects drawn on their own), in which case such
// gradients keep the layer's box.
extern thread_local Rect effect_canvas_context;

// Sets this thread's effect_canvas_context for the life of the scope and puts the previous
// value back at its end.
class EffectCanvasScope {
 public:
  explicit EffectCanvasScope(Rect canvas) : previous_(effect_canvas_context) {
    effect_canvas_context = canvas;
  }
  ~EffectCanvasScope() { effect_canvas_context = previous_; }
  EffectCanvasScope(const EffectCanvasScope&) = delete;
  EffectCanvasScope& operator=(const EffectCanvasScope&) = delete;

 private:
  Rect previous_;
};

// The area over which an effect's gradient or pattern geometry is laid out. From the view
// table when it holds the layer; otherwise, with use_visible_bounds, the visible alpha bounds
// of `pixels` placed at rect (rect when nothing is visible); else rect. The outset applies to
// the view table's rect only.
Rect paint_bounds_for_render(const Layer& layer, const PixelBuffer& pixels, Rect rect,
                             bool use_visible_bounds, int outset);

}  // namespace render_detail
}  // namespace KESTRO_API
