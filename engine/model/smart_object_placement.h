// SmartObjectPlacement: where a smart object's source lies on the canvas, its text forms in
// layer metadata, and rescaling and transforming it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// Four corner points x0 y0 x1 y1 x2 y2 x3 y3 in document pixels: corner 0 is the source's
// top-left, 1 its top-right, 2 its bottom-right, 3 its bottom-left.
using SmartObjectCorners = std::array<double, 8>;

struct SmartObjectPlacement {
  std::string source_uuid;  // the source's id in the document's SmartObjectStore
  SmartObjectCorners transform{};
  std::optional<SmartObjectCorners> non_affine_transform;  // a perspective placement
  double width = 0.0;  // source size in pixels
  double height = 0.0;
  double resolution = 72.0;  // pixels per inch
  std::int32_t type = 2;  // placed-layer type of the PSD block
  std::int32_t anti_alias = 16;

  friend bool operator==(const SmartObjectPlacement&, const SmartObjectPlacement&) = default;
};

// The eight numbers with 17 significant digits, one space apart.
std::string serialize_smart_object_transform(const SmartObjectCorners& corners);
// Eight numbers, each after optional whitespace; anything after the eighth is ignored and
// the text ends at its first NUL byte. Nothing when a number is missing.
std::optional<SmartObjectCorners> parse_smart_object_transform(std::string_view text);

// Reads "kestro.smart_object" and "kestro.smart_object.transform" (both required, the
// transform must parse), the optional non-affine transform, and the size, resolution, type
// and anti-alias keys (0, 0, 72, 2 and 16 when absent).
std::optional<SmartObjectPlacement> smart_object_placement_from_layer(const Layer& layer);
// Writes the placement keys through the mutable metadata (render and content revisions
// advance); a placement without a non-affine transform erases that key. Other keys of the
// family are left alone.
void store_smart_object_placement(Layer& layer, const SmartObjectPlacement& placement);

// The placement of a source whose pixel size became width x height at `resolution`
// (non-positive resolutions count as 72): the centre stays and the corners span the new
// size along the old corner directions. The non-affine transform is copied unchanged.
SmartObjectPlacement rescaled_smart_object_placement(const SmartObjectPlacement& placement,
                                                     double width, double height,
                                                     double resolution);
// A copy with m = [a, b, c, d, tx, ty] applied to the corners of both transforms:
// x' = a x + c y + tx, y' = b x + d y + ty.
SmartObjectPlacement transformed_smart_object_placement(const SmartObjectPlacement& placement,
                                                        const std::array<double, 6>& m);

}  // namespace kestro
