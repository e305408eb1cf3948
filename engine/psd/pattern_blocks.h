// Pattern blocks ('Patt', 'Pat2', 'Pat3'): reading their records into RGBA8 tiles, listing
// their ids, and writing patterns as RGB records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "color/icc_transforms.h"
#include "model/export.h"
#include "model/pattern_store.h"

namespace kestro KESTRO_API {
namespace psd {

// Tile pixels all the pattern blocks of one read may decode together (1 GiB of RGBA8).
inline constexpr std::uint64_t kMaxPatternPixelsPerRead = 268'435'456;

// The patterns of a payload in record order, as RGBA8 tiles: grayscale, indexed, RGB, CMYK
// (through `cmyk` when given) and multichannel records of 8 or 16 bits, raw or PackBits.
// Records of another version or mode, of a bad size or without an id are left out. Each
// used record's tile pixels are taken from `pixel_budget` before anything is decoded;
// "PSD patterns exceed the pixel budget of the read" when it runs out. Raises
// std::runtime_error with a "PSD pattern ..." text for a damaged record.
std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                  const CmykToRgbTransform* cmyk,
                                                  std::uint64_t& pixel_budget);
// The same with a budget of kMaxPatternPixelsPerRead for this payload alone.
std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                  const CmykToRgbTransform* cmyk);

// The ids of the records in order (duplicates included) without decoding pixels; stops
// quietly at the first damaged record. Never throws.
std::vector<std::string> pattern_ids_in_block(std::span<const std::uint8_t> payload);

// A 'Patt' payload of RGB, 8-bit, raw records (with a transparency array only for tiles
// that are not fully opaque). Patterns whose tile is empty or not RGBA8, whose id is empty
// or longer than 255 bytes, or whose tile is too large (a side over 30000, over 64 Mi
// pixels) are left out.
std::vector<std::uint8_t> serialize_patterns_block(std::span<const PatternResource> patterns);

}  // namespace psd
}  // namespace kestro
