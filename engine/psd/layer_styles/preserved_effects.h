// Which effects blocks a layer record carries: the ones kept from the file, or a new 'lfx2'.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/layer.h"
#include "psd/layer_styles/layer_effects_blocks.h"

namespace kestro::psd {

struct EffectsBlocksPlan {
  // The layer's kept 'lfx2', 'lfxs', 'lrFX' and 'lmfx' blocks are written back unchanged.
  bool keep_preserved = true;
  // An 'lfx2' payload written from the style, in place of the kept blocks.
  std::optional<std::vector<std::uint8_t>> generated;
};

// Kept effects blocks are written back byte for byte while, read from the file being
// written (8-bit RGB, its global light `light`), they still give the layer's style; the
// engine's private 'klFX' never counts, it is not written. Otherwise they are all left out:
// a style edited after reading must not come back as the old effects. An 'lfx2' is
// generated when the kept blocks are left out or there are none, and the style has an
// enabled effect or a satin.
EffectsBlocksPlan plan_effects_blocks(const Layer& layer, const GlobalLight& light);

// True when the style needs an effects block of its own: an enabled effect or a satin.
bool style_needs_effects_block(const LayerStyle& style);

}  // namespace kestro::psd
