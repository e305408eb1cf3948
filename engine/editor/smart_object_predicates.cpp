// The smart-object predicates.
#include "editor/smart_object_predicates.h"

#include <cmath>
#include <optional>

#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_warp.h"

namespace kestro {
namespace {

// Far smaller than a pixel: corner ordinates of 20 and 20.005 count as level, 20 and 20.02 do not.
constexpr double kCornerTolerance = 0.01;

bool close(double a, double b) { return std::fabs(a - b) < kCornerTolerance; }

}  // namespace

bool simple_smart_object(const Layer& layer) {
  const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
  if (!placement) return false;
  if (smart_object_warp_from_layer(layer) || layer.smart_filter_stack()) return false;
  // Corners are x, y pairs running top left, top right, bottom right, bottom left: 10,20, 110,20,
  // 110,70, 10,70 passes. The two strict comparisons also reject empty, mirrored and half-turned
  // boxes, whose edges are still level.
  const SmartObjectCorners& t = placement->transform;
  // Every comparison is false for NaN, so a NaN corner is never simple.
  return close(t[1], t[3]) && close(t[2], t[4]) && close(t[5], t[7]) && close(t[0], t[6]) &&
         t[2] > t[0] && t[5] > t[1] && !placement->non_affine_transform;
}

bool resizable_smart_object(const Document& document, const Layer& layer) {
  if (!simple_smart_object(layer) || layer.mask() || layer.vector_mask()) return false;
  const SmartObjectSource* source =
      document.metadata().smart_objects.find(smart_object_source_uuid(layer));
  // The null test has to come first, since the store may not hold the layer's source id.
  return source != nullptr && source->kind == 0 && source->file_creator == "DaZo" && source->data &&
         !source->data->empty() && source->file_type == "8BPS";
}

}  // namespace kestro
