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

// Bytes a pattern block may decode when no read budget is given (1 GiB).
inline constexpr std::uint64_t kMaxPatternBytesPerRead = 1'073'741'824;

// The patterns of a payload in record order, as RGBA8 tiles: grayscale, indexed, RGB, CMYK
// (through `cmyk` when given) and multichannel records of 8 or 16 bits, raw or PackBits.
// Records of another version or mode, of a bad size or without an id are left out. Each
// used record's tile (4 bytes a pixel) is taken from `byte_budget` for good before anything
// is decoded, and each of its planes' samples while the record is decoded; "PSD patterns
// exceed the memory budget of the read" when it runs out. Raises std::runtime_error with a
// "PSD pattern ..." text for a damaged record.
std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                  const CmykToRgbTransform* cmyk,
                                                  std::uint64_t& byte_budget);
// The same with a budget of kMaxPatternBytesPerRead for this payload alone.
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
