// Reading the "soLD" placed-layer descriptor: placement, warp, smart filters, and whether
// the engine can render the placed content itself.
#include <cmath>
#include <exception>
#include <new>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/smart_objects/detail/placed_layer_descriptors.h"
#include "psd/smart_objects/detail/smart_filter_descriptors.h"
#include "vector/style_warp.h"

namespace kestro::psd {

namespace {

constexpr double kCornerTolerance = 1e-6;

// Files hold these counts as doubles at times; a value outside the 32-bit range (or not a
// number) keeps the default rather than converting with undefined behaviour.
std::int32_t truncated_i32(double value, std::int32_t fallback) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return fallback;
  return static_cast<std::int32_t>(value);
}

std::int32_t integer_item(const DescriptorObject& object, std::string_view key,
                          std::int32_t fallback) {
  return truncated_i32(descriptor_number(object, key, fallback), fallback);
}

const std::string* enum_value(const DescriptorObject& object, std::string_view key) {
  const DescriptorValue* value = descriptor_value(object, key);
  return value != nullptr && value->kind == kDescriptorEnumerated ? &value->value_id : nullptr;
}

const DescriptorValue* unit_floats(const DescriptorObject& object, std::string_view key) {
  const DescriptorValue* value = descriptor_value(object, key);
  return value != nullptr && value->kind == kDescriptorUnitFloats ? value : nullptr;
}

// Keys of the "warp" object: "warpStyle" (enum), "warpValue", "warpPerspective",
// "warpPerspectiveOther" (numbers), "warpRotate" (enum), "bounds" ("Top ", "Left",
// "Btom", "Rght"), "uOrder", "vOrder", and "customEnvelopeWarp" whose "meshPoints" object
// array holds the "UnFl" lists "Hrzn" and "Vrtc".
SmartObjectWarp read_warp(const DescriptorObject& object) {
  SmartObjectWarp warp;
  if (const std::string* style = enum_value(object, "warpStyle")) warp.style = *style;
  warp.value = descriptor_number(object, "warpValue", 0.0);
  warp.perspective = descriptor_number(object, "warpPerspective", 0.0);
  warp.perspective_other = descriptor_number(object, "warpPerspectiveOther", 0.0);
  if (const std::string* rotate = enum_value(object, "warpRotate")) warp.orientation = *rotate;
  if (const DescriptorObject* bounds = descriptor_object(object, "bounds")) {
    warp.bounds_top = descriptor_number(*bounds, "Top ", 0.0);
    warp.bounds_left = descriptor_number(*bounds, "Left", 0.0);
    warp.bounds_bottom = descriptor_number(*bounds, "Btom", 0.0);
    warp.bounds_right = descriptor_number(*bounds, "Rght", 0.0);
  }
  warp.u_order = integer_item(object, "uOrder", 4);
  warp.v_order = integer_item(object, "vOrder", 4);
  if (const DescriptorObject* envelope = descriptor_object(object, "customEnvelopeWarp")) {
    const DescriptorValue* points = descriptor_value(*envelope, "meshPoints");
    if (points != nullptr && points->kind == kDescriptorObjectArray && points->object) {
      const DescriptorValue* xs = unit_floats(*points->object, "Hrzn");
      const DescriptorValue* ys = unit_floats(*points->object, "Vrtc");
      if (xs != nullptr && ys != nullptr) {
        warp.mesh_x = xs->numbers;
        warp.mesh_y = ys->numbers;
      }
    }
  }
  return warp;
}

bool warp_is_empty(const SmartObjectWarp& warp) {
  return warp.style == "warpNone" && warp.mesh_x.empty() && warp.value == 0.0 &&
         warp.perspective == 0.0 && warp.perspective_other == 0.0;
}

// The descriptor as stored says the placement is warped: a "quiltWarp", or a "warp" whose
// style is not "warpNone" or whose numbers are not all 0.
bool stored_as_warped(const DescriptorObject& descriptor) {
  if (descriptor_value(descriptor, "quiltWarp") != nullptr) return true;
  const DescriptorObject* warp = descriptor_object(descriptor, "warp");
  if (warp == nullptr) return false;
  const std::string* style = enum_value(*warp, "warpStyle");
  if (style != nullptr && *style != "warpNone") return true;
  for (const char* key : {"warpValue", "warpPerspective", "warpPerspectiveOther"}) {
    if (descriptor_number(*warp, key, 0.0) != 0.0) return true;
  }
  return false;
}

bool has_non_affine_corners(const DescriptorObject& descriptor,
                            const std::array<double, 8>& transform) {
  const std::optional<std::array<double, 8>> non_affine =
      transform_from_list(descriptor_value(descriptor, "nonAffineTransform"));
  return non_affine && transforms_differ(*non_affine, transform);
}

// The corners of a parallelogram: 1 + 3 = 2 + 4 in x and y. Corners holding a NaN are no
// parallelogram, so the file's preview stands for them.
bool is_parallelogram(const std::array<double, 8>& t) {
  return std::fabs(t[0] + t[4] - (t[2] + t[6])) <= kCornerTolerance &&
         std::fabs(t[1] + t[5] - (t[3] + t[7])) <= kCornerTolerance;
}

// A kept warp the engine can draw: a style warp (whose mesh is generated here) or a custom
// mesh of 2..4 points a side.
bool usable_warp(SmartObjectWarp& warp) {
  if (warp.perspective != 0.0 || warp.perspective_other != 0.0) return false;
  if (warp.mesh_x.empty()) {
    if (!can_generate_style_warp_mesh(warp.style) ||
        (warp.orientation != "Hrzn" && warp.orientation != "Vrtc")) {
      return false;
    }
    const std::optional<WarpMeshGrid> grid = generate_style_warp_mesh(
        warp.style, warp.value, warp.orientation == "Vrtc",
        warp.bounds_right - warp.bounds_left, warp.bounds_bottom - warp.bounds_top);
    if (!grid) return false;
    warp.u_order = grid->columns;
    warp.v_order = grid->rows;
    warp.mesh_x = grid->xs;
    warp.mesh_y = grid->ys;
    warp.generated = true;
    return true;
  }
  return warp.mesh_x.size() == warp.mesh_y.size() && warp.u_order >= 2 && warp.u_order <= 4 &&
         warp.v_order >= 2 && warp.v_order <= 4 &&
         warp.mesh_x.size() == std::size_t(warp.u_order) * std::size_t(warp.v_order);
}

std::string lock_reason(const DescriptorObject& descriptor, PlacedLayerInfo& info) {
  const std::array<double, 8>& transform = info.placement.transform;
  if (!stored_as_warped(descriptor)) {
    if (has_non_affine_corners(descriptor, transform) || !is_parallelogram(transform)) {
      return "non_affine";
    }
    return {};
  }
  const bool usable = info.warp && descriptor_value(descriptor, "quiltWarp") == nullptr &&
                      !has_non_affine_corners(descriptor, transform) && usable_warp(*info.warp);
  return usable ? std::string() : std::string("warp");
}

}  // namespace

std::optional<std::array<double, 8>> transform_from_list(const DescriptorValue* value) {
  if (value == nullptr || value->kind != kDescriptorList || value->list.size() != 8) {
    return std::nullopt;
  }
  std::array<double, 8> corners{};
  for (std::size_t i = 0; i < 8; ++i) {
    if (value->list[i].kind != kDescriptorDouble) return std::nullopt;
    corners[i] = value->list[i].number;
  }
  return corners;
}

bool transforms_differ(const std::array<double, 8>& a, const std::array<double, 8>& b) {
  for (std::size_t i = 0; i < 8; ++i) {
    if (std::fabs(a[i] - b[i]) > kCornerTolerance) return true;
  }
  return false;
}

// "soLD" payload (big-endian):
//    0   4  "soLD"
//    4   4  version, 4 or 5
//    8   4  descriptor version (not checked)
//   12      descriptor: "Idnt" (TEXT), "Trnf" (eight doub), "nonAffineTransform", "Sz  "
//           ("Wdth", "Hght"), "Rslt", "Type", "Annt", "placed", "filterFX", "warp",
//           "quiltWarp", and items the engine does not read
std::optional<PlacedLayerInfo> parse_sold_block(std::span<const std::uint8_t> payload) {
  try {
    BigEndianReader reader(payload);
    if (key_string(read_signature(reader)) != "soLD") return std::nullopt;
    const std::uint32_t version = reader.read_u32();
    if (version != 4 && version != 5) return std::nullopt;
    reader.read_u32();
    const DescriptorObject descriptor = read_descriptor(reader);

    PlacedLayerInfo info;
    const DescriptorValue* id = descriptor_value(descriptor, "Idnt");
    if (id == nullptr || id->kind != kDescriptorText) return std::nullopt;
    info.placement.source_uuid = id->text;
    const std::optional<std::array<double, 8>> transform =
        transform_from_list(descriptor_value(descriptor, "Trnf"));
    if (!transform) return std::nullopt;
    info.placement.transform = *transform;
    const std::optional<std::array<double, 8>> non_affine =
        transform_from_list(descriptor_value(descriptor, "nonAffineTransform"));
    if (non_affine && transforms_differ(*non_affine, *transform)) {
      info.placement.non_affine_transform = *non_affine;
    }
    if (const DescriptorObject* size = descriptor_object(descriptor, "Sz  ")) {
      info.placement.width = descriptor_number(*size, "Wdth", 0.0);
      info.placement.height = descriptor_number(*size, "Hght", 0.0);
    }
    info.placement.resolution = descriptor_number(descriptor, "Rslt", 72.0);
    info.placement.type = integer_item(descriptor, "Type", 2);
    info.placement.anti_alias = integer_item(descriptor, "Annt", 16);
    const DescriptorValue* placed = descriptor_value(descriptor, "placed");
    if (placed != nullptr && placed->kind == kDescriptorText) info.placed_uuid = placed->text;

    if (const DescriptorValue* filters = descriptor_value(descriptor, "filterFX")) {
      info.smart_filters = read_smart_filter_stack(*filters);
    }
    if (const DescriptorObject* warp = descriptor_object(descriptor, "warp")) {
      SmartObjectWarp read = read_warp(*warp);
      if (!warp_is_empty(read)) info.warp = std::move(read);
    }
    info.lock_reason = lock_reason(descriptor, info);
    if (info.smart_filters && info.lock_reason.empty()) info.lock_reason = "filters";
    return info;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
