// The document-wide settings a PSD file carries besides its layers: colour state, print
// resolution, grid, guides and palettes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/pixel_format.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// How a document's layers mix. The colours are always bytes encoded with the sRGB curve;
// `linear_light` mixes them as the linear-light values they stand for, as Photoshop blends
// a 32-bit document, and `encoded` mixes the bytes themselves, as it blends 8- and 16-bit
// documents.
enum class BlendSpace : std::uint8_t { encoded = 0, linear_light = 1 };

struct DocumentColorState {
  ColorModel model = ColorModel::rgb;
  BitDepth depth = BitDepth::u8;
  std::vector<std::uint8_t> icc_profile;  // embedded profile of an RGB file, empty for none
  std::string profile_label;              // copied with the state, read by nothing
  // linear_light for a document read from a 32-bit file; a document written by the engine
  // is 8-bit, so it reads back as encoded.
  BlendSpace blend_space = BlendSpace::encoded;
};

struct DocumentPrintSettings {
  double horizontal_resolution = 300.0;  // pixels per inch
  double vertical_resolution = 300.0;
  // Unit codes as the PSD resolution resource gives them.
  std::uint16_t horizontal_resolution_unit = 1;
  std::uint16_t vertical_resolution_unit = 1;
  std::uint16_t width_unit = 1;
  std::uint16_t height_unit = 1;
};

// Grid cycles as the PSD grid-and-guides resource gives them.
struct DocumentGridSettings {
  std::int32_t horizontal = 576;
  std::int32_t vertical = 576;
};

struct DocumentGuide {
  std::int32_t orientation = 0;  // 0 vertical guide, 1 horizontal guide
  std::int32_t position = 0;     // as the grid-and-guides resource stores it
};

struct DocumentIndexedPalette {
  std::vector<RgbColor> colors;
  std::uint16_t bits_per_index = 8;  // 2 for at most 4 colours, 4 for at most 16, else 8
  std::vector<std::string> color_names;  // parallel to colors, may be shorter
};

// Present while palette-editing mode is on.
struct DocumentPaletteEditing {
  std::vector<RgbColor> colors;
  std::vector<std::string> color_names;
  std::uint8_t settings_byte = 0;  // carried by the palette image resource
};

}  // namespace kestro
