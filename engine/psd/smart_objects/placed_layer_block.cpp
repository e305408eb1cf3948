// Placed-layer blocks: dispatch by key, and the older "plcL" form.
#include "psd/smart_objects/placed_layer_block.h"

#include <exception>
#include <new>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/psd_strings.h"
#include "psd/smart_objects/detail/placed_layer_descriptors.h"

namespace kestro::psd {

namespace {

// "plcL" payload (big-endian; n is the id's length):
//    0   4  "plcL"
//    4   4  version, 3
//    8 1+n  unique id, Pascal string without padding  -> placement source id
//  9+n   4  page number, 4  total pages               (dropped)
// 17+n   4  anti-alias policy                          -> placement anti-alias
// 21+n   4  placed layer type                          -> placement type
// 25+n  64  eight f64: the four corners                -> placement transform
// 89+n      warp version, warp descriptor, ...         (not read)
std::optional<PlacedLayerInfo> parse_plcl_block(std::span<const std::uint8_t> payload) {
  BigEndianReader reader(payload);
  if (key_string(read_signature(reader)) != "plcL" || reader.read_u32() != 3) {
    return std::nullopt;
  }
  PlacedLayerInfo info;
  info.placement.source_uuid = read_pascal_string(reader, 1);
  reader.skip(8);
  info.placement.anti_alias = read_i32(reader);
  info.placement.type = read_i32(reader);
  for (double& coordinate : info.placement.transform) {
    coordinate = read_f64(reader);
  }
  info.lock_reason = "legacy";
  return info;
}

}  // namespace

std::optional<PlacedLayerInfo> parse_placed_layer_block(std::string_view key,
                                                        std::span<const std::uint8_t> payload) {
  try {
    if (key == "SoLd" || key == "SoLE") return parse_sold_block(payload);
    if (key == "PlLd" || key == "plLd") return parse_plcl_block(payload);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace kestro::psd
