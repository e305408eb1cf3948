// LiveShapeParams: how one shape group of a vector shape was drawn (rectangle, rounded
// rectangle, line, ellipse), so that it can still be edited as that shape.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

struct LiveShapeParams {
  std::uint8_t kind = 5;  // 1 rectangle, 2 rounded rectangle, 3 line, 4 ellipse, 5 other
  double resolution = 72.0;
  std::array<double, 4> bounds{};        // left, top, right, bottom
  std::array<double, 4> corner_radii{};  // top-left, top-right, bottom-right, bottom-left
  std::array<double, 8> box_corners{};   // corners A to D, each x then y
  std::array<double, 6> transform{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};  // xx, xy, yx, yy, tx, ty
  std::array<double, 2> line_start{};
  std::array<double, 2> line_end{};
  double line_weight = 1.0;
  bool arrow_at_start = false;
  bool arrow_at_end = false;
  double arrow_width = 0.0;
  double arrow_length = 0.0;
  std::int32_t arrow_concavity = 0;
  bool arrow_width_in_pixels = true;
  bool arrow_length_in_pixels = true;
  std::int32_t origin_index = 0;  // the shape group the record describes
  std::vector<std::uint8_t> raw_descriptor;  // kind 5 only: the record's descriptor

  // Every field; numbers with ==, so a NaN never matches.
  friend bool operator==(const LiveShapeParams&, const LiveShapeParams&) = default;
};

}  // namespace kestro
