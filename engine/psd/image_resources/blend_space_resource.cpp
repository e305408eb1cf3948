// The private blend-space resource 4213: how the layers of a document the engine wrote blend.
#include "model/document.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/sections.h"
#include "psd/image_resources/detail/private_resource_payloads.h"
#include "psd/image_resources/private_resources.h"

namespace kestro::psd {

// 4213:
//   0  "KstB"   4  u16 version 1   6  u16 blend space (0 encoded values, 1 linear light)
void apply_blend_space_resource(Document& document, std::span<const std::uint8_t> payload) {
  if (payload.size() != 8) {
    return;
  }
  BigEndianReader reader(payload);
  if (key_string(read_signature(reader)) != "KstB" || reader.read_u16() != 1) {
    return;
  }
  const std::uint16_t space = reader.read_u16();
  if (space > 1) {
    return;
  }
  document.color_state().blend_space = space == 1 ? BlendSpace::linear_light : BlendSpace::encoded;
}

std::vector<std::uint8_t> blend_space_resource(BlendSpace space) {
  BigEndianWriter writer;
  write_signature(writer, {'K', 's', 't', 'B'});
  writer.write_u16(1);
  writer.write_u16(space == BlendSpace::linear_light ? 1 : 0);
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
