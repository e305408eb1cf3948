/*
 * Walks a shape's paints in a fixed order to gather their pattern tiles, which the drawing cache
 * in shape_place.cpp compares by storage and holds.
 */
#include "vector/shape_pattern_tiles.h"

namespace kestro {

std::vector<PixelBuffer> shape_pattern_tiles(const VectorShapeContent& shape, const PatternStore* patterns) {
  std::vector<PixelBuffer> tiles;
  const auto add = [&](const VectorFill& paint) {
    if (paint.kind != VectorFillKind::pattern || patterns == nullptr) return;
    const PatternResource* found = patterns->find(paint.pattern_id);
    // A missing pattern keeps its slot, so a drawing cached without it stops matching once the
    // store has its pixels.
    tiles.push_back(found != nullptr ? found->tile : PixelBuffer());
  };
  add(shape.fill);
  add(shape.stroke.content);
  for (const VectorShapePart& part : shape.parts) {
    add(part.fill);
    add(part.stroke.content);
  }
  return tiles;
}

}  // namespace kestro
