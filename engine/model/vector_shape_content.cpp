// Vector shape content: live-shape records by shape group, moving a shape, and carrying
// its compound parts' appearance through a transform.
#include "model/vector_shape_content.h"

#include <algorithm>
#include <cstddef>

#include "model/vector_path.h"

namespace kestro {
namespace {

// Moves a shape's path, live-shape records and compound-part reference points together, and edits
// those records and parts in place. A translation is passed to the general part transform as a
// matrix, while live-shape records are shifted here field by field. Bounds and box corners are
// walked as x, y pairs, so both need an even number of values.
void translate_live_shape(LiveShapeParams& shape, double dx, double dy) {
  for (std::size_t i = 0; i < shape.bounds.size(); i += 2) {  // left, top, right, bottom
    shape.bounds[i] += dx;
    shape.bounds[i + 1] += dy;
  }
  for (std::size_t i = 0; i < shape.box_corners.size(); i += 2) {
    shape.box_corners[i] += dx;
    shape.box_corners[i + 1] += dy;
  }
  shape.transform[4] += dx;
  shape.transform[5] += dy;
  shape.line_start[0] += dx;
  shape.line_start[1] += dy;
  shape.line_end[0] += dx;
  shape.line_end[1] += dy;
}

}  // namespace

bool vector_shape_drawn_from_data(const VectorShapeContent& content) {
  return content.density != 255 || content.feather > 0.05;
}

void drop_live_shape_origination(VectorShapeContent& content, const std::vector<int>& groups) {
  // The order of the group list does not matter, repeated groups are harmless, and an empty list
  // removes nothing.
  std::erase_if(content.origination, [&groups](const LiveShapeParams& shape) {
    return std::find(groups.begin(), groups.end(), shape.origin_index) != groups.end();
  });
}

void translate_vector_shape_content(VectorShapeContent& content, double dx, double dy) {
  translate_vector_path(content.path, dx, dy);
  // The linear part is the identity and the scale is 1.0, so reference points move and stroke
  // widths stay.
  transform_vector_part_appearance(content, {1.0, 0.0, 0.0, 1.0, dx, dy}, 1.0);
  for (LiveShapeParams& shape : content.origination) translate_live_shape(shape, dx, dy);
}

void transform_vector_part_appearance(VectorShapeContent& content, const std::array<double, 6>& m,
                                      double scale) {
  for (VectorShapePart& part : content.parts) {
    // Both coordinates are copied first because the new y also needs the old x. With m = [0, 1,
    // -1, 0, 0, 0], (2, 3) becomes (-3, 2); reading the overwritten x would give -3 for y.
    const double x = part.reference_x;
    const double y = part.reference_y;
    part.reference_x = m[0] * x + m[2] * y + m[4];
    part.reference_y = m[1] * x + m[3] * y + m[5];
    if (scale > 0.0) part.stroke.width *= scale;
  }
}

}  // namespace kestro
