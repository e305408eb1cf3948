// How a layer's style relates to the effects blocks it kept from the file.
#include "psd/detail/preserved_effects.h"

#include <algorithm>

namespace kestro::psd {

namespace {

// Answers yes-or-no questions about a layer's effects and the keys of effects blocks. Two helpers
// feed the public functions: any_enabled looks for a switched-on effect in one list and is false
// for an empty one, while has_effect_records asks only whether entries exist. A drop shadow that
// is switched off therefore counts for style_effects_changed_since_read but not for
// style_needs_effects_block.
template <typename Effect>
bool any_enabled(const std::vector<Effect>& effects) {
  return std::any_of(effects.begin(), effects.end(), [](const Effect& e) { return e.enabled; });
}

bool has_effect_records(const LayerStyle& style) {
  return !style.drop_shadows.empty() || !style.inner_shadows.empty() ||
         !style.outer_glows.empty() || !style.inner_glows.empty() ||
         !style.color_overlays.empty() || !style.gradient_fills.empty() ||
         !style.pattern_overlays.empty() || !style.strokes.empty() || !style.bevels.empty() ||
         !style.satins.empty();
}

}  // namespace

// The match is exact, including case.
bool is_effects_block_key(std::string_view key) {
  return key == "lfx2" || key == "lfxs" || key == "lrFX" || key == "lmfx";
}

// Looks only at the style the layer holds now.
bool style_effects_changed_since_read(const Layer& layer) {
  return has_effect_records(layer.layer_style());
}

bool style_needs_effects_block(const LayerStyle& style) {
  return any_enabled(style.drop_shadows) || any_enabled(style.inner_shadows) ||
         any_enabled(style.outer_glows) || any_enabled(style.inner_glows) ||
         any_enabled(style.color_overlays) || any_enabled(style.gradient_fills) ||
         any_enabled(style.pattern_overlays) || any_enabled(style.strokes) ||
         any_enabled(style.bevels) || !style.satins.empty();
}

}  // namespace kestro::psd
