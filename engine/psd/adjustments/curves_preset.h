// Reading and writing Curves preset files (the body of a Curves adjustment payload too).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "color/adjustment_settings.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace acv {

// Largest preset, in bytes, that read and read_file accept.
inline constexpr std::size_t kMaxCurvesPresetBytes = 4096;

// Parses a preset of version 4 (counted curves) or version 1 (curve bitmap with an
// optional "Crv " block). Curves 0..3 become composite, red, green and blue, stored
// exactly as read; curves the file does not hold keep their defaults. Raises
// std::runtime_error with a message naming the fault ("Unexpected end of PSD data" for
// a short read).
CurvesAdjustment read(std::span<const std::uint8_t> bytes);

// Reads a preset file of at most 4096 bytes; raises std::runtime_error when the file
// cannot be opened or read, and whatever read raises.
CurvesAdjustment read_file(const std::filesystem::path& path);

// The version-4 bytes of the four curves followed by an identity fifth curve. Raises
// std::runtime_error when a curve cannot be stored (point count outside 2..19, a value
// outside 0..255, inputs not strictly rising).
std::vector<std::uint8_t> write(const CurvesAdjustment& curves);

// Writes the preset through a temporary file renamed over the path, so a failed write
// never leaves a truncated preset. Invalid curves raise before any file is touched.
void write_file(const std::filesystem::path& path, const CurvesAdjustment& curves);

}  // namespace acv
}  // namespace kestro
