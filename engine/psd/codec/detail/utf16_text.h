// Decoding of big-endian UTF-16 runs shared by the PSD string readers.
#pragma once

#include <cstdint>
#include <string>

#include "psd/codec/big_endian_reader.h"

namespace kestro::psd {

// Reads `count` big-endian units and returns them as UTF-8: NUL units are skipped, a high
// surrogate that is not the last unit takes the next unit with it (a valid pair gives its
// code point, anything else one '?'), every other unit is appended as its own value (so a
// lone surrogate keeps its 3-byte form). The caller checks that the units are present.
std::string read_utf16_units_as_utf8(BigEndianReader& reader, std::uint64_t count);

}  // namespace kestro::psd
