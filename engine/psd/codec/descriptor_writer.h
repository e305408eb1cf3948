// Writing action descriptors: whole descriptor models and typed items emitted one by one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/export.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor.h"

namespace kestro KESTRO_API {
namespace psd {

// A rectangle of four doubles: left, top, right, bottom.
struct PsdTextBoundsD {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// Everything appends to the writer and raises std::runtime_error on input the format cannot
// hold: "Cannot serialize an empty PSD descriptor value", "Unsupported PSD descriptor value
// type for writing", "PSD reference form must be a 4-character key", "PSD descriptor
// identifier cannot be empty" (an empty length would announce a 4-character id), "PSD
// descriptor unit must be a 4-character code" (an "UnFl" unit) and "PSD field is too
// large: ..." for counts and lengths beyond 32 bits. What was appended before a failure
// stays, so callers discard the whole writer.

// UTF-16 units plus one terminating NUL unit, counted.
void write_descriptor_unicode_string(BigEndianWriter& writer, std::string_view utf8);
// Explicit length when long_form is set or the id is not 4 bytes long; else 0 and 4 bytes.
void write_descriptor_id(BigEndianWriter& writer, std::string_view id, bool long_form);
// Short form exactly for 4-byte ids.
void write_descriptor_id(BigEndianWriter& writer, std::string_view id);
void write_descriptor_value(BigEndianWriter& writer, const DescriptorValue& value);
// Items in key_order first (with their long-form flags), then the other keys of `values`
// in map order; an empty class id is written as "null".
void write_descriptor(BigEndianWriter& writer, const DescriptorObject& object);

void write_descriptor_item_header(BigEndianWriter& writer, std::string_view key,
                                  const std::array<char, 4>& type);
void write_descriptor_enum_item(BigEndianWriter& writer, std::string_view key,
                                std::string_view type_id, std::string_view value_id);
void write_descriptor_bool_item(BigEndianWriter& writer, std::string_view key, bool value);
void write_descriptor_long_item(BigEndianWriter& writer, std::string_view key, int value);
void write_descriptor_double_item(BigEndianWriter& writer, std::string_view key, double value);
void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key,
                                      const std::array<char, 4>& unit, double value);
// Unit "#Pnt".
void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key, double value);
// The head of a descriptor whose `count` items the caller writes next.
void write_descriptor_object_header(BigEndianWriter& writer, std::string_view class_name,
                                    std::string_view class_id, unsigned count);
void write_descriptor_raw_item(BigEndianWriter& writer, std::string_view key,
                               std::span<const std::uint8_t> bytes);
// key, "Objc", and a "bounds" descriptor of "Left", "Top ", "Rght", "Btom" in points.
void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key, double left,
                                  double top, double right, double bottom);
void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key,
                                  const PsdTextBoundsD& bounds);
void write_descriptor_text_item(BigEndianWriter& writer, std::string_view key,
                                std::string_view text);

}  // namespace psd
}  // namespace kestro
