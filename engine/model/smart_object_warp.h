// SmartObjectWarp: the warp of a placed smart object and its text form in layer metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// The fields of the PSD warp descriptor. `mesh_x` and `mesh_y` have the same length.
struct SmartObjectWarp {
  std::string style = "warpNone";
  double value = 0.0;  // bend
  double perspective = 0.0;
  double perspective_other = 0.0;
  std::string orientation = "Hrzn";  // "Hrzn" or "Vrtc"
  double bounds_top = 0.0;
  double bounds_left = 0.0;
  double bounds_bottom = 0.0;
  double bounds_right = 0.0;
  std::int32_t u_order = 4;  // mesh columns
  std::int32_t v_order = 4;  // mesh rows
  std::vector<double> mesh_x;
  std::vector<double> mesh_y;
  bool generated = false;  // the mesh was generated from the style rather than read

  friend bool operator==(const SmartObjectWarp&, const SmartObjectWarp&) = default;
};

// style, orientation, value, perspective, perspective_other, bounds top, left, bottom,
// right, u_order, v_order, the point count and each point's x and y, one space apart
// (numbers with 17 significant digits), then " generated" when set. A style or orientation
// holding a space does not survive a round trip.
std::string serialize_smart_object_warp(const SmartObjectWarp& warp);
// Tokens are separated by spaces only; the text ends at its first NUL byte. Nothing when a
// token or number is missing, when an order is not a finite number in the 32-bit range, or
// when the point count is negative, not finite or more than the rest of the text could
// hold. A trailing token other than "generated" is not an error.
std::optional<SmartObjectWarp> parse_smart_object_warp(std::string_view text);
// "kestro.smart_object.warp" parsed; nothing when absent or unparsable.
std::optional<SmartObjectWarp> smart_object_warp_from_layer(const Layer& layer);
// A copy with the bounds' left and right and every mesh x multiplied by sx, and the bounds'
// top and bottom and every mesh y by sy.
SmartObjectWarp scaled_smart_object_warp(const SmartObjectWarp& warp, double sx, double sy);

}  // namespace kestro
