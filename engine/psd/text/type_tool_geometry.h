// Type-tool geometry: the transform, bounds, paragraph box and warp of a "TySh" block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "model/export.h"
#include "model/rect.h"
#include "psd/codec/descriptor_writer.h"
#include "vector/text_warp.h"

namespace kestro KESTRO_API {
namespace psd {

struct PsdTextGeometry {
  std::array<double, 6> transform{1, 0, 0, 1, 0, 0};  // xx, xy, yx, yy, tx, ty
  PsdTextBoundsD bounds;
  PsdTextBoundsD bounding_box;
  PsdTextBoundsD box_bounds;
  std::array<std::int32_t, 4> tail_bounds{};  // left, top, right, bottom
  std::int32_t text_index = 0;
  bool vertical = false;
  std::optional<TextWarp> warp;  // only a warp that is not the identity
  // The transform as the block holds it, where the reader moved the origin back by this
  // engine's moves of it: the moves made again may land a step of the last digit away from
  // the number read, so an unmoved text is written with this one.
  std::optional<std::array<double, 6>> transform_as_read;
};

// The geometry of a "TySh" payload: the transform and the text descriptor's "bounds",
// "boundingBox", "TextIndex" and "Ornt", the EngineData's "/BoxBounds", the warp descriptor
// and the trailing bounds (four integers, or four floats when a warp is present). Nothing
// for a payload of 55 bytes or fewer or one whose text descriptor does not read; a bad warp
// descriptor only drops the warp.
std::optional<PsdTextGeometry> extract_type_tool_geometry(std::span<const std::uint8_t> payload);
// The integer box of paragraph text ("/ShapeType 1"): its "/BoxBounds", else the text
// descriptor's rounded "bounds" or "boundingBox".
std::optional<Rect> extract_type_tool_text_box(std::span<const std::uint8_t> payload);

}  // namespace psd
}  // namespace kestro
