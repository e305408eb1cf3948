// Builds "TySh" payloads field by field for the type-tool tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/style_descriptor_builders.h"

namespace kestro::psd::test {

inline DescriptorValue raw_data(const std::string& text) {
  DescriptorValue value;
  value.kind = kDescriptorRawData;
  value.raw.assign(text.begin(), text.end());
  return value;
}

inline DescriptorValue bounds_object(double left, double top, double right, double bottom) {
  return obj(object("bounds", {{"Left", unit(left, "#Pnt")},
                               {"Top ", unit(top, "#Pnt")},
                               {"Rght", unit(right, "#Pnt")},
                               {"Btom", unit(bottom, "#Pnt")}}));
}

// Version, transform, text version and descriptor version, the text descriptor, then the
// warp (version, descriptor version, descriptor) when given, then `tail` as it stands.
inline std::vector<std::uint8_t> type_tool_payload(const std::array<double, 6>& transform,
                                                   const DescriptorObject& text,
                                                   const std::optional<DescriptorObject>& warp,
                                                   const std::vector<std::uint8_t>& tail) {
  BigEndianWriter out;
  out.write_u16(1);
  for (const double v : transform) write_f64(out, v);
  out.write_u16(50);
  out.write_u32(16);
  write_descriptor(out, text);
  if (warp) {
    out.write_u16(1);
    out.write_u32(16);
    write_descriptor(out, *warp);
  }
  out.write_bytes(tail);
  return out.bytes();
}

// Four big-endian int32 or float values.
inline std::vector<std::uint8_t> tail_ints(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  BigEndianWriter out;
  for (const std::int32_t v : {a, b, c, d}) write_i32(out, v);
  return out.bytes();
}

inline std::vector<std::uint8_t> tail_floats(float a, float b, float c, float d) {
  BigEndianWriter out;
  for (const float v : {a, b, c, d}) write_f32(out, v);
  return out.bytes();
}

}  // namespace kestro::psd::test
