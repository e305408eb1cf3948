// The image resources that hold document settings: resolution (1005) and grid and guides
// (1032), read into the model's print and grid settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/document_settings.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// The unsigned 16.16 fixed-point value as a double.
double fixed_16_16_to_double(std::uint32_t value);

// Resource 1005: resolutions (a 0 resolution reads as 300) and the four unit fields;
// nothing for a payload shorter than 16 bytes.
std::optional<DocumentPrintSettings> print_settings_from_resolution_resource(
    std::span<const std::uint8_t> payload);

struct GridAndGuides {
  DocumentGridSettings grid;
  std::vector<DocumentGuide> guides;
};

// Resource 1032: version 1, grid cycles (0 or less read as 576), guides (negative positions
// read as 0; direction byte 1 is a horizontal guide). Nothing for anything malformed.
std::optional<GridAndGuides> grid_guides_from_resource(std::span<const std::uint8_t> payload);

}  // namespace psd
}  // namespace kestro
