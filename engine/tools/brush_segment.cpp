// Brush segments and lines.
#include "tools/brush_painting.h"
#include "tools/detail/brush_walk.h"

namespace kestro {

Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0,
                         double x1, double y1, const EditOptions& options, bool erase) {
  if (brush_tip_usable(options.tip)) {
    // A fresh state makes this call a whole tip stroke of its own: a dab lands at (x0, y0), and
    // the distance left over at the end is dropped, so successive calls share neither spacing nor
    // random sequence.
    BrushTipStrokeState fresh;
    return paint_tip_segment(document, layer_id, x0, y0, x1, y1, options, erase, fresh);
  }
  // The computed walk needs the layer itself, so a missing or locked one ends here; the tip path
  // looks its layer up for each dab.
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  render_detail::PlainBrushWriter writer;
  return render_detail::walk_computed_segment(document, *layer, x0, y0, x1, y1, options, erase,
                                              writer);
}

Rect paint_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                         int y1, const EditOptions& options, bool erase) {
  // The casts pick the floating-point overload. With plain ints the call would resolve to this
  // same function and recurse without end.
  return paint_brush_segment(document, layer_id, double(x0), double(y0), double(x1), double(y1),
                             options, erase);
}

Rect draw_line(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
               const EditOptions& options, bool erase) {
  return paint_brush_segment(document, layer_id, double(x0), double(y0), double(x1), double(y1),
                             options, erase);
}

Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0,
                         double x1, double y1, const EditOptions& options, bool erase,
                         BrushTipStrokeState& state) {
  if (brush_tip_usable(options.tip)) {
    return paint_tip_segment(document, layer_id, x0, y0, x1, y1, options, erase, state);
  }
  // Without the state argument this picks the first overload, whose tip test fails again and leads
  // to the computed walk.
  return paint_brush_segment(document, layer_id, x0, y0, x1, y1, options, erase);
}

}  // namespace kestro
