// The image-resources section: resource blocks, list editing, payload lookup, and the
// resolution and grid-and-guides resources.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/document_settings.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// One resource block:
//   4  "8BIM" (or "8B64" on reading)
//   2  id
//   .. Pascal name padded to an even length
//   4  payload size (without the pad byte)
//   .. payload, then one zero byte when the size is odd
struct ImageResource {
  std::array<char, 4> signature{'8', 'B', 'I', 'M'};
  std::uint16_t id = 0;
  std::string name;  // the Pascal string's bytes, unconverted
  std::vector<std::uint8_t> data;

  friend bool operator==(const ImageResource&, const ImageResource&) = default;
};

// The first resource with the id keeps its place and gets "8BIM", an empty name and the
// data; later ones with the id are removed. Without one, a new resource is appended.
void upsert_image_resource(std::vector<ImageResource>& list, std::uint16_t id,
                           std::vector<std::uint8_t> data);
void remove_image_resource(std::vector<ImageResource>& list, std::uint16_t id);

// A copy of the first payload with the id; nothing when there is none or the section is
// malformed.
std::optional<std::vector<std::uint8_t>> find_image_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id);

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
