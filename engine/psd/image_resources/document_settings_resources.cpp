// The image resources that hold document settings: resolution (1005) and grid and guides
// (1032).
#include "psd/image_resources/document_settings_resources.h"

#include <algorithm>
#include <stdexcept>

#include "psd/codec/big_endian_reader.h"

namespace kestro::psd {

namespace {

constexpr std::int32_t kDefaultGridCycle = 576;
constexpr double kDefaultResolution = 300.0;

}  // namespace

double fixed_16_16_to_double(std::uint32_t value) { return static_cast<double>(value) / 65536.0; }

// Resolution, 16 bytes:
//   0  u32 horizontal resolution, 16.16   4  u16 horizontal unit   6  u16 width unit
//   8  u32 vertical resolution, 16.16    12  u16 vertical unit    14  u16 height unit
std::optional<DocumentPrintSettings> print_settings_from_resolution_resource(
    std::span<const std::uint8_t> payload) {
  if (payload.size() < 16) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  const auto resolution = [](std::uint32_t fixed) {
    const double value = fixed_16_16_to_double(fixed);
    return value == 0.0 ? kDefaultResolution : value;
  };
  DocumentPrintSettings settings;
  settings.horizontal_resolution = resolution(reader.read_u32());
  settings.horizontal_resolution_unit = reader.read_u16();
  settings.width_unit = reader.read_u16();
  settings.vertical_resolution = resolution(reader.read_u32());
  settings.vertical_resolution_unit = reader.read_u16();
  settings.height_unit = reader.read_u16();
  return settings;
}

// Grid and guides:
//   u32 version 1, i32 horizontal cycle, i32 vertical cycle, u32 guide count,
//   per guide: i32 position, u8 direction (1 horizontal)
std::optional<GridAndGuides> grid_guides_from_resource(std::span<const std::uint8_t> payload) {
  if (payload.size() < 16) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  try {
    if (reader.read_u32() != 1) {
      return std::nullopt;
    }
    GridAndGuides result;
    const auto cycle = [](std::int32_t value) { return value <= 0 ? kDefaultGridCycle : value; };
    result.grid.horizontal = cycle(read_i32(reader));
    result.grid.vertical = cycle(read_i32(reader));
    const std::uint32_t count = reader.read_u32();
    if (count > reader.remaining() / 5) {
      return std::nullopt;
    }
    result.guides.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      DocumentGuide guide;
      guide.position = std::max(read_i32(reader), 0);
      guide.orientation = reader.read_u8() == 1 ? 1 : 0;
      result.guides.push_back(guide);
    }
    return result;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
