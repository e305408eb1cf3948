// Test builders of descriptor values and layer-effects payloads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor.h"
#include "psd/codec/descriptor_writer.h"

namespace kestro::psd::test {

// Short builders that let a test write a descriptor as one nested expression. The scalar ones set
// a value's kind and the field that goes with it, leaving the other fields at their defaults.
// `object` gathers keyed values, `obj` and `lst` wrap objects and lists as values so that they can
// nest further, and `lfx2_payload` turns the finished descriptor into bytes.
inline DescriptorValue dbl(double v) {
  DescriptorValue value;
  value.kind = kDescriptorDouble;
  value.number = v;
  return value;
}

inline DescriptorValue unit(double v, std::string u = "#Prc") {
  DescriptorValue value;
  value.kind = kDescriptorUnitFloat;
  value.number = v;
  value.unit = std::move(u);
  return value;
}

inline DescriptorValue lng(std::int32_t v) {
  DescriptorValue value;
  value.kind = kDescriptorInteger;
  value.integer = v;
  return value;
}

inline DescriptorValue flag(bool v) {
  DescriptorValue value;
  value.kind = kDescriptorBoolean;
  value.boolean = v;
  return value;
}

inline DescriptorValue txt(std::string v) {
  DescriptorValue value;
  value.kind = kDescriptorText;
  value.text = std::move(v);
  return value;
}

// The value comes first and the type second, the reverse of `descriptor_enum_value`, so that the
// default type can be left out.
inline DescriptorValue enm(std::string v, std::string type = "BlnM") {
  DescriptorValue value;
  value.kind = kDescriptorEnumerated;
  value.type_id = std::move(type);
  value.value_id = std::move(v);
  return value;
}

inline DescriptorObject object(std::string class_id,
                               std::initializer_list<std::pair<std::string, DescriptorValue>> items) {
  DescriptorObject out;
  out.class_id = std::move(class_id);
  // Items are set in the order given. Elements of an initializer list are const, so each value is
  // copied in, not moved.
  for (const auto& [key, value] : items) {
    out.set(key, value);
  }
  return out;
}

inline DescriptorValue obj(DescriptorObject o) {
  DescriptorValue value;
  value.kind = kDescriptorObject;
  value.object = std::make_shared<DescriptorObject>(std::move(o));
  return value;
}

inline DescriptorValue lst(std::vector<DescriptorValue> items) {
  DescriptorValue value;
  value.kind = kDescriptorList;
  value.list = std::move(items);
  return value;
}

inline DescriptorValue rgb(double r, double g, double b) {
  // The keys are padded with blanks to four characters; a lookup of "Rd  " would not find "Rd".
  return obj(object("RGBC", {{"Rd  ", dbl(r)}, {"Grn ", dbl(g)}, {"Bl  ", dbl(b)}}));
}

// u32 0, u32 16 and the descriptor: an 'lfx2' payload.
inline std::vector<std::uint8_t> lfx2_payload(const DescriptorObject& descriptor) {
  BigEndianWriter writer;
  writer.write_u32(0);
  writer.write_u32(16);
  // The descriptor starts at byte 8, four bytes earlier than in a "soLD" payload.
  write_descriptor(writer, descriptor);
  return writer.bytes();
}

}  // namespace kestro::psd::test
