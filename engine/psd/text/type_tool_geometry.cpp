// Type-tool geometry: reading the fixed header, the text and warp descriptors and the
// trailing bounds of a "TySh" payload.
#include "psd/text/type_tool_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/text/detail/engine_data_scan.h"
#include "psd/text/text_fields.h"

namespace kestro::psd {

namespace {

// version u16, transform 6 x f64, text version u16, descriptor version u32.
constexpr std::size_t kHeaderSize = 56;

// What both public functions need from a payload: one parse yields the transform and the text
// descriptor, and `rest` lets the geometry reader go on to the warp descriptor that follows,
// without parsing the text descriptor again.
struct TextDescriptorRead {
  std::array<double, 6> transform{};
  DescriptorObject text;
  BigEndianReader rest;  // after the text descriptor
};

// A payload shorter than the fixed header is refused before any read, and a runtime_error thrown
// while reading becomes nullopt, so callers have one failure to test.
std::optional<TextDescriptorRead> read_text_descriptor(std::span<const std::uint8_t> payload) {
  if (payload.size() < kHeaderSize) return std::nullopt;
  try {
    BigEndianReader reader(payload);
    reader.skip(2);
    std::array<double, 6> transform{};
    for (double& value : transform) value = read_f64(reader);
    // Text version (2 bytes) and descriptor version (4 bytes). With the 2 skipped above and the 48
    // of the transform they make up the 56 of kHeaderSize, so the descriptor starts right here.
    reader.skip(6);
    DescriptorObject text = read_descriptor(reader);
    return TextDescriptorRead{transform, std::move(text), reader};
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// Accepts the four numeric kinds, since the same key may be stored as an integer or a floating
// value. The unit of a unit float is ignored; a missing key or another kind gives nullopt, which
// leaves the default to the caller.
std::optional<double> descriptor_number_value(const DescriptorObject& object, std::string_view key) {
  const DescriptorValue* value = descriptor_value(object, key);
  if (value == nullptr) return std::nullopt;
  switch (value->kind) {
    case kDescriptorInteger:
      return value->integer;
    case kDescriptorLargeInteger:
      return static_cast<double>(value->large_integer);
    case kDescriptorDouble:
    case kDescriptorUnitFloat:
      return value->number;
    default:
      return std::nullopt;
  }
}

// A missing object gives nullopt, so callers can fall back to another source. A missing side does
// not: left and top become 0, right and bottom collapse onto left and top. With only "Left" = 10
// the result is {10, 0, 10, 0}, a box without area.
std::optional<PsdTextBoundsD> descriptor_bounds(const DescriptorObject& text, std::string_view key) {
  const DescriptorObject* object = descriptor_object(text, key);
  if (object == nullptr) return std::nullopt;
  PsdTextBoundsD bounds;
  bounds.left = descriptor_number_value(*object, "Left").value_or(0.0);
  bounds.top = descriptor_number_value(*object, "Top ").value_or(0.0);
  bounds.right = descriptor_number_value(*object, "Rght").value_or(bounds.left);
  bounds.bottom = descriptor_number_value(*object, "Btom").value_or(bounds.top);
  // One infinite or NaN side discards the whole box, which keeps such values out of the rounding
  // and size arithmetic done later.
  for (const double v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return bounds;
}

// The size is rounded from the difference of the sides, not from rounded sides: left 0.4 and right
// 10.6 give x 0 and width 10, where rounding both sides first would give 11. A box that rounds to
// less than 1 in either direction gives nullopt.
std::optional<Rect> rounded_rect(double left, double top, double right, double bottom) {
  const long long width = std::max<long long>(round_to_integer(right - left), 0);
  const long long height = std::max<long long>(round_to_integer(bottom - top), 0);
  const long long x = round_to_integer(left);
  const long long y = round_to_integer(top);
  // The comparisons are made in long long, before the casts below narrow the values to 32 bits.
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
  if (width < 1 || height < 1 || width > kMax || height > kMax || x < kMin || x > kMax ||
      y < kMin || y > kMax) {
    return std::nullopt;
  }
  return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
              static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

std::optional<Rect> descriptor_bounds_rect(const DescriptorObject& text, std::string_view key) {
  const std::optional<PsdTextBoundsD> b = descriptor_bounds(text, key);
  if (!b) return std::nullopt;
  return rounded_rect(b->left, b->top, b->right, b->bottom);
}

// Searches the raw payload bytes as text, so it works even where the text descriptor does not
// read. Without a bracketed array after "/BoxBounds" the list is empty; callers must check for
// four numbers before indexing.
std::vector<double> box_bounds_numbers(std::span<const std::uint8_t> payload) {
  const std::string_view text = byte_text(payload);
  const auto range = balanced_range_after(text, "/BoxBounds", '[', ']');
  if (!range) return {};
  return parse_engine_number_array(text.substr(range->first, range->second - range->first));
}

// Takes the reader by value, so the caller's position stays put. The 6 bytes skipped are the
// warp's own version and descriptor version.
std::optional<TextWarp> read_warp(BigEndianReader reader, const PsdTextBoundsD& bounds) {
  try {
    reader.skip(6);
    const DescriptorObject warp_descriptor = read_descriptor(reader);
    TextWarp warp;
    warp.style = descriptor_enum(warp_descriptor, "warpStyle", "warpNone");
    warp.orientation = descriptor_enum(warp_descriptor, "warpRotate", "Hrzn");
    warp.value = descriptor_number_value(warp_descriptor, "warpValue").value_or(0.0);
    warp.perspective = descriptor_number_value(warp_descriptor, "warpPerspective").value_or(0.0);
    warp.perspective_other =
        descriptor_number_value(warp_descriptor, "warpPerspectiveOther").value_or(0.0);
    // The area the warp applies to comes from the text descriptor's bounds, so those must be read
    // first.
    warp.left = bounds.left;
    warp.top = bounds.top;
    warp.right = bounds.right;
    warp.bottom = bounds.bottom;
    // An identity warp counts as none, which also makes the caller read the trailing bounds as
    // integers.
    if (text_warp_is_identity(warp)) return std::nullopt;
    return warp;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// Reinterprets the four bytes as a float, through memcpy because a pointer cast would break
// aliasing rules: 0x42C80000 is 100.0 and gives 100. Values beyond the 32-bit range are clamped to
// its ends.
std::int32_t float_bound(std::uint32_t bits) {
  float value;
  static_assert(sizeof value == sizeof bits);
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<std::int32_t>(std::clamp<long long>(round_to_integer(value),
                                                         std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::optional<PsdTextGeometry> extract_type_tool_geometry(std::span<const std::uint8_t> payload) {
  std::optional<TextDescriptorRead> read = read_text_descriptor(payload);
  if (!read) return std::nullopt;
  PsdTextGeometry geometry;
  geometry.transform = read->transform;
  geometry.bounds = descriptor_bounds(read->text, "bounds").value_or(PsdTextBoundsD{});
  // Without a usable "boundingBox" the plain bounds stand in, so the order of these two lines
  // matters.
  geometry.bounding_box = descriptor_bounds(read->text, "boundingBox").value_or(geometry.bounds);
  // An index stored as any other kind is ignored and the default 0 stays.
  if (const DescriptorValue* index = descriptor_value(read->text, "TextIndex");
      index != nullptr && index->kind == kDescriptorInteger) {
    geometry.text_index = index->integer;
  }
  if (const DescriptorValue* orientation = descriptor_value(read->text, "Ornt");
      orientation != nullptr && orientation->kind == kDescriptorEnumerated) {
    geometry.vertical = orientation->value_id == "Vrtc";
  }
  // The test covers the 6 bytes of version numbers ahead of the warp descriptor; with fewer left
  // there is no warp to read.
  if (read->rest.remaining() >= 6) geometry.warp = read_warp(read->rest, geometry.bounds);

  const std::vector<double> box = box_bounds_numbers(payload);
  if (box.size() >= 4) {
    geometry.box_bounds = {box[0], box[1], box[2], box[3]};
  } else {
    // The substitute box starts at the origin, as wide as the bounds but only as high as their
    // bottom, each at least 1: bounds {-5, -20, 95, 10} give {0, 0, 100, 10}.
    geometry.box_bounds = {0.0, 0.0, std::max(geometry.bounds.right - geometry.bounds.left, 1.0),
                           std::max(geometry.bounds.bottom, 1.0)};
  }

  // The block ends with the warped text's bounds: integers, except that a block with a warp
  // stores them as floats.
  BigEndianReader tail(payload.subspan(payload.size() - 16));
  // The header check guarantees at least 56 bytes, so taking the last 16 cannot underflow. The
  // warp must be settled by now, as it decides how the bits are read.
  for (std::int32_t& value : geometry.tail_bounds) {
    const std::uint32_t bits = tail.read_u32();
    value = geometry.warp ? float_bound(bits) : static_cast<std::int32_t>(bits);
  }
  return geometry;
}

std::optional<Rect> extract_type_tool_text_box(std::span<const std::uint8_t> payload) {
  const std::string_view text = byte_text(payload);
  // Both markers are matched as exact bytes; text lacking either is not treated as paragraph text
  // and has no box.
  if (text.find("/BoxBounds") == std::string_view::npos ||
      text.find("/ShapeType 1") == std::string_view::npos) {
    return std::nullopt;
  }
  const std::vector<double> box = box_bounds_numbers(payload);
  if (box.size() >= 4) {
    // A box that rounds to nothing or does not fit 32 bits is passed over, and the descriptor's
    // bounds get their turn.
    if (const std::optional<Rect> rect = rounded_rect(box[0], box[1], box[2], box[3])) return rect;
  }
  // The descriptor is parsed only now, so a usable "/BoxBounds" gives a box even when the
  // descriptor does not read.
  const std::optional<TextDescriptorRead> read = read_text_descriptor(payload);
  if (!read) return std::nullopt;
  if (const std::optional<Rect> rect = descriptor_bounds_rect(read->text, "bounds")) return rect;
  return descriptor_bounds_rect(read->text, "boundingBox");
}

}  // namespace kestro::psd
