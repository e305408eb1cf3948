// Adjustment layers of files that the engine keeps without drawing them.
#include "psd/adjustments/kept_adjustment_layers.h"

#include <array>
#include <utility>

#include "color/adjustment_layer_metadata.h"

namespace kestro::psd {
namespace {

// Photoshop's adjustment-layer blocks by key, with the kind each one makes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kAdjustmentBlocks{{
    {"expA", "exposure"},
    {"vibA", "vibrance"},
    {"blwh", "blackAndWhite"},
    {"phfl", "photoFilter"},
    {"grdm", "gradientMap"},
    {"selc", "selectiveColor"},
    {"mixr", "channelMixer"},
    {"clrL", "colorLookup"},
    {"levl", "levels"},
    {"curv", "curves"},
    {"hue2", "hueSaturation"},
    {"hue ", "hueSaturation"},
    {"blnc", "colorBalance"},
    {"nvrt", "invert"},
    {"post", "posterize"},
    {"thrs", "threshold"},
    {"brit", "brightnessContrast"},
    {"CgEd", "brightnessContrast"},
}};

}  // namespace

// The layer's block order decides, not the table's: a "vibA" block ahead of a "levl" one gives
// "vibrance". Layers of another kind than pixel give nothing, even when they carry such a block.
std::optional<std::string_view> kept_adjustment_kind(const Layer& layer) {
  if (layer.kind() != LayerKind::pixel) return std::nullopt;
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    for (const auto& [key, kind] : kAdjustmentBlocks) {
      // The returned view points at a string literal in the table, so it stays valid after the
      // layer is gone.
      if (block.key == key) return kind;
    }
  }
  return std::nullopt;
}

bool adjustment_layer(const Layer& layer) {
  // The blocks are searched only when the layer is not already a drawn adjustment.
  return layer_is_adjustment(layer) || kept_adjustment_kind(layer).has_value();
}

bool is_adjustment_settings_block_key(std::string_view key) {
  for (const auto& [block_key, kind] : kAdjustmentBlocks) {
    // Whole keys are compared, trailing space included: "hue " matches and "hue" does not.
    if (key == block_key) return true;
  }
  return false;
}

}  // namespace kestro::psd
