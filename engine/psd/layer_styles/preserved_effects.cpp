// Which effects blocks a layer record carries: the ones kept from the file, or a new 'lfx2'.
#include "psd/layer_styles/preserved_effects.h"

#include "psd/layer_styles/layer_style_writer.h"

namespace kestro::psd {

bool style_needs_effects_block(const LayerStyle& style) {
  return !style.empty() || !style.satins.empty();
}

EffectsBlocksPlan plan_effects_blocks(const Layer& layer, const GlobalLight& light) {
  std::vector<UnknownPsdBlock> kept;
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (is_layer_effects_block_key(block.key)) {
      kept.push_back(block);
    }
  }
  const LayerStyle& style = layer.layer_style();
  EffectsBlocksPlan plan;
  // The written file is RGB: colour objects of other spaces read back without the source
  // file's profile, so blocks holding them are kept only when that gives the same colours.
  if (!kept.empty() &&
      effects_blocks_describe_style(kept, style, light.angle, light.altitude, {})) {
    return plan;
  }
  plan.keep_preserved = false;
  if (style_needs_effects_block(style)) {
    plan.generated = photoshop_lfx2_layer_style_payload(style);
  }
  return plan;
}

}  // namespace kestro::psd
