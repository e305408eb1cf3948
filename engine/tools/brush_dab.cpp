// Single brush dabs.
#include <cmath>

#include "tools/brush_painting.h"
#include "tools/detail/brush_walk.h"

namespace kestro {

// Paints one dab at a point, stamping the brush tip when the options hold a usable one and
// otherwise walking a computed dab with a plain writer on the editable layer.
Rect paint_brush_dab(Document& document, std::uint64_t layer_id, double x, double y,
                     const EditOptions& options, bool erase) {
  if (brush_tip_usable(options.tip)) {
    const BrushTipShape shape = make_brush_tip_shape(options);
    // Roundness becomes a stretch factor: 25 gives 4. The clamp to 1..100 also prevents division
    // by zero.
    const TipDabTransform transform{shape.cos_angle, shape.sin_angle,
                                    100.0 / std::clamp(options.roundness, 1, 100), 1.0, 1.0, 1.0};
    return paint_tip_dab(document, layer_id, x, y, options, erase, transform, 1.0f, nullptr);
  }
  // Only the computed dab needs the layer itself; without an editable one nothing is painted.
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  render_detail::PlainBrushWriter writer;
  return render_detail::walk_computed_dab(document, *layer, x, y, options, erase, writer);
}

Rect paint_brush(Document& document, std::uint64_t layer_id, int x, int y,
                 const EditOptions& options, bool erase) {
  return paint_brush_dab(document, layer_id, double(x), double(y), options, erase);
}

}  // namespace kestro
