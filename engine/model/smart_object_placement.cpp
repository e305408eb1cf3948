// Smart-object placements: transform text, the placement keys of layer metadata,
// rescaling and affine transformation.
#include "model/smart_object_placement.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "model/number_text.h"

namespace kestro {
namespace {

// Converts a placement between its struct and text entries in layer metadata, and computes new
// corners when the source or its position on the canvas changes. Storing and loading mirror each
// other: numbers are joined by single spaces, then read back through a position that moves along
// the text. Loading needs the source key and a readable transform, and falls back to defaults for
// absent keys. The two geometry functions leave their argument alone and return a changed copy,
// which reaches a layer only once it is stored.
constexpr const char* kSourceKey = "kestro.smart_object";
constexpr const char* kTransformKey = "kestro.smart_object.transform";
constexpr const char* kNonAffineKey = "kestro.smart_object.non_affine_transform";
constexpr const char* kSizeKey = "kestro.smart_object.size";
constexpr const char* kResolutionKey = "kestro.smart_object.resolution";
constexpr const char* kTypeKey = "kestro.smart_object.type";
constexpr const char* kAntiAliasKey = "kestro.smart_object.anti_alias";

std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Null means the key is absent, which keeps that case distinct from an empty value; the pointer
// refers into the layer's own metadata.
const std::string* find_value(const Layer& layer, const char* key) {
  const LayerMetadata& metadata = layer.metadata();
  const auto it = metadata.find(key);
  return it == metadata.end() ? nullptr : &it->second;
}

double leading_number(std::string_view text, std::size_t& pos, double fallback) {
  return read_number_text(up_to_nul(text), pos).value_or(fallback);
}

// A decimal integer as atoi reads it (0 without one); out-of-range values saturate.
std::int32_t leading_int32(std::string_view text) {
  std::size_t pos = 0;
  const std::int64_t value = read_integer_text(up_to_nul(text), pos).value_or(0);
  // Clamping happens in 64 bits before narrowing, so "3000000000" becomes 2147483647 instead of
  // wrapping to a negative number.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void transform_corners(SmartObjectCorners& corners, const std::array<double, 6>& m) {
  for (std::size_t i = 0; i < 8; i += 2) {
    // Both old coordinates are saved because the second formula still needs the old x. With m =
    // [0, 1, -1, 0, 10, 0] the point (2, 3) becomes (7, 2).
    const double x = corners[i];
    const double y = corners[i + 1];
    corners[i] = m[0] * x + m[2] * y + m[4];
    corners[i + 1] = m[1] * x + m[3] * y + m[5];
  }
}

}  // namespace

std::string serialize_smart_object_transform(const SmartObjectCorners& corners) {
  std::string text;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (i != 0) text.push_back(' ');
    append_number_text(text, corners[i]);
  }
  return text;
}

std::optional<SmartObjectCorners> parse_smart_object_transform(std::string_view text) {
  text = up_to_nul(text);
  SmartObjectCorners corners{};
  std::size_t pos = 0;
  for (double& value : corners) {
    const std::optional<double> number = read_number_text(text, pos);
    if (!number) return std::nullopt;
    value = *number;
  }
  return corners;
}

std::optional<SmartObjectPlacement> smart_object_placement_from_layer(const Layer& layer) {
  const std::string* source = find_value(layer, kSourceKey);
  const std::string* transform_text = find_value(layer, kTransformKey);
  if (source == nullptr || transform_text == nullptr) return std::nullopt;
  const std::optional<SmartObjectCorners> transform = parse_smart_object_transform(*transform_text);
  if (!transform) return std::nullopt;

  SmartObjectPlacement placement;
  placement.source_uuid = *source;
  placement.transform = *transform;
  if (const std::string* text = find_value(layer, kNonAffineKey)) {
    // Unreadable text here counts as no non-affine transform and does not reject the placement,
    // unlike the main transform.
    placement.non_affine_transform = parse_smart_object_transform(*text);
  }
  if (const std::string* text = find_value(layer, kSizeKey)) {
    std::size_t pos = 0;
    // Both calls share `pos`, so "640 480" gives width 640 and height 480, while "640" alone
    // leaves the height at 0.
    placement.width = leading_number(*text, pos, 0.0);
    placement.height = leading_number(*text, pos, 0.0);
  }
  if (const std::string* text = find_value(layer, kResolutionKey)) {
    std::size_t pos = 0;
    placement.resolution = leading_number(*text, pos, 72.0);
  }
  // A key that is present without a number gives 0, not the struct's default of 2, which applies
  // only when the key is absent.
  if (const std::string* text = find_value(layer, kTypeKey)) placement.type = leading_int32(*text);
  if (const std::string* text = find_value(layer, kAntiAliasKey)) {
    placement.anti_alias = leading_int32(*text);
  }
  return placement;
}

void store_smart_object_placement(Layer& layer, const SmartObjectPlacement& placement) {
  LayerMetadata& metadata = layer.metadata();
  metadata[kSourceKey] = placement.source_uuid;
  metadata[kTransformKey] = serialize_smart_object_transform(placement.transform);
  if (placement.non_affine_transform) {
    metadata[kNonAffineKey] = serialize_smart_object_transform(*placement.non_affine_transform);
  } else {
    // Without the erase, an older perspective transform would be read back together with the new
    // corners.
    metadata.erase(kNonAffineKey);
  }
  std::string size = number_text(placement.width);
  size.push_back(' ');
  append_number_text(size, placement.height);
  metadata[kSizeKey] = std::move(size);
  metadata[kResolutionKey] = number_text(placement.resolution);
  std::string type;
  append_integer_text(type, placement.type);
  metadata[kTypeKey] = std::move(type);
  std::string anti_alias;
  append_integer_text(anti_alias, placement.anti_alias);
  metadata[kAntiAliasKey] = std::move(anti_alias);
}

SmartObjectPlacement rescaled_smart_object_placement(const SmartObjectPlacement& placement,
                                                     double width, double height,
                                                     double resolution) {
  const double old_resolution = placement.resolution > 0.0 ? placement.resolution : 72.0;
  const double new_resolution = resolution > 0.0 ? resolution : 72.0;
  // Scales new source pixels to old ones at equal physical size. A 100 x 50 source at 72 with
  // corners spanning (0, 0) to (100, 50), replaced by 200 x 100 at 144, has k = 0.5 and half
  // extents 50 and 25, so the corners stay put; at 72, k is 1 and they span (-50, -25) to (150,
  // 75).
  const double k = old_resolution / new_resolution;
  const SmartObjectCorners& c = placement.transform;

  const double centre_x = (c[0] + c[2] + c[4] + c[6]) / 4.0;
  const double centre_y = (c[1] + c[3] + c[5] + c[7]) / 4.0;
  // The canvas step of one source pixel along the source's width and along its height.
  const double old_width = placement.width > 0.0 ? placement.width : 1.0;
  const double old_height = placement.height > 0.0 ? placement.height : 1.0;
  // The steps come from the two edges leaving corner 0, so corner 2 affects only the centre, and
  // the result is a parallelogram even if the old corners did not form one.
  const double ux = (c[2] - c[0]) / old_width;
  const double uy = (c[3] - c[1]) / old_width;
  const double vx = (c[6] - c[0]) / old_height;
  const double vy = (c[7] - c[1]) / old_height;
  const double gx = ux * width * k / 2.0;  // half the new width
  const double gy = uy * width * k / 2.0;
  const double ex = vx * height * k / 2.0;  // half the new height
  const double ey = vy * height * k / 2.0;

  SmartObjectPlacement result = placement;
  result.transform = {centre_x - gx - ex, centre_y - gy - ey, centre_x + gx - ex,
                      centre_y + gy - ey, centre_x + gx + ex, centre_y + gy + ey,
                      centre_x - gx + ex, centre_y - gy + ey};
  result.width = width;
  result.height = height;
  result.resolution = new_resolution;
  return result;
}

SmartObjectPlacement transformed_smart_object_placement(const SmartObjectPlacement& placement,
                                                        const std::array<double, 6>& m) {
  // Source size and resolution carry over as they are, since only the corners on the canvas move.
  SmartObjectPlacement result = placement;
  transform_corners(result.transform, m);
  if (result.non_affine_transform) transform_corners(*result.non_affine_transform, m);
  return result;
}

}  // namespace kestro
