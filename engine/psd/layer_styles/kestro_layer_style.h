// Reading the engine's own layer-style block 'klFX' (read only; styles are saved as 'lfx2').
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/export.h"
#include "model/layer_style.h"

namespace kestro KESTRO_API {
namespace psd {

// Magic "KLFX", u16 version 1, the style's enabled byte, then counted lists of drop shadows,
// outer glows, gradient overlays, strokes, bevels and (when bytes remain) colour overlays.
// Nothing when the magic or version differs, a count exceeds 512 or the payload ends early.
// Sizes and distances are clamped to the ranges every effects block is read with. Never
// throws.
std::optional<LayerStyle> parse_kestro_layer_style(std::span<const std::uint8_t> payload);

}  // namespace psd
}  // namespace kestro
