// TextWarp: the warp of a text layer, its one-line text form in the layer metadata
// "kestro.text.warp", and its mesh over the text's bounds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/export.h"
#include "model/layer.h"
#include "vector/warp_mesh.h"

namespace kestro KESTRO_API {

struct TextWarp {
  std::string style = "warpNone";    // a style warp name, or "warpNone"
  std::string orientation = "Hrzn";  // "Vrtc" for vertical; anything else is horizontal
  double value = 0.0;                // bend, percent
  double perspective = 0.0;          // horizontal distortion, percent
  double perspective_other = 0.0;    // vertical distortion, percent
  double left = 0.0;                 // bounds of the warped text
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  // Moves the written warp down when above 0.5; text read from a file has 0.
  double vertical_offset = 0.0;
};

// The metadata key holding a text layer's warp.
inline constexpr std::string_view kTextWarpKey = "kestro.text.warp";

// "style orientation value perspective perspective_other left top right bottom
// vertical_offset", one space apart, numbers with 17 significant digits in the "C" form
// (infinities and NaNs as "inf", "-inf", "nan"), no line end.
std::string serialize_text_warp(const TextWarp& warp);
// The text ends at its first NUL byte. Spaces before each token are skipped; the numbers
// follow the orientation and are read as the C library's strtod reads them in the "C"
// locale. A number that does not read is 0 and so is every number after it. Nothing when
// the style or orientation is missing.
std::optional<TextWarp> parse_text_warp(std::string_view text);
// "kestro.text.warp" of the layer parsed; nothing when absent or unreadable.
std::optional<TextWarp> text_warp_from_layer(const Layer& layer);

// True for an empty or "warpNone" style, or when the bend and both distortions are 0 (a NaN
// among them makes the warp not the identity). Bounds and orientation play no part.
bool text_warp_is_identity(const TextWarp& warp);
// The style mesh over the warp's bounds with the distortions applied, in document
// coordinates; nothing for the identity, an unknown style or empty bounds.
std::optional<WarpMeshGrid> generate_text_warp_mesh(const TextWarp& warp);

}  // namespace kestro
