// Merging effects blocks into one style and resolving global light.
#include "psd/layer_styles/layer_style_merge.h"

#include <utility>

namespace kestro::psd {
namespace {

// Takes the list whole or not at all, so entries of two blocks never mix within one kind. The
// source list is moved from and must not be read afterwards.
template <typename Record>
void take_if_empty(std::vector<Record>& target, std::vector<Record>& source) {
  if (target.empty()) {
    target = std::move(source);
  }
}

}  // namespace

// The source comes by value, so its lists can be moved out without touching the caller's style
// unless the caller moved it in.
void merge_missing_layer_style_effects(LayerStyle& target, LayerStyle source) {
  // Applies even when no list is taken from the source.
  if (!source.enabled) {
    target.enabled = false;
  }
  take_if_empty(target.drop_shadows, source.drop_shadows);
  take_if_empty(target.inner_shadows, source.inner_shadows);
  take_if_empty(target.outer_glows, source.outer_glows);
  take_if_empty(target.inner_glows, source.inner_glows);
  take_if_empty(target.color_overlays, source.color_overlays);
  take_if_empty(target.gradient_fills, source.gradient_fills);
  take_if_empty(target.pattern_overlays, source.pattern_overlays);
  take_if_empty(target.strokes, source.strokes);
  take_if_empty(target.bevels, source.bevels);
  take_if_empty(target.satins, source.satins);
}

void resolve_global_light(LayerStyle& style, float angle, float altitude) {
  for (LayerDropShadow& shadow : style.drop_shadows) {
    // An effect with its own angle keeps it: for a light of 90, a following shadow stored at 120
    // becomes 90, while an independent one at 45 stays 45.
    if (shadow.use_global_light) {
      shadow.angle = angle;
      shadow.use_global_light = false;
    }
  }
  for (LayerInnerShadow& shadow : style.inner_shadows) {
    if (shadow.use_global_light) {
      shadow.angle = angle;
      shadow.use_global_light = false;
    }
  }
  for (LayerBevelEmboss& bevel : style.bevels) {
    if (bevel.use_global_light) {
      bevel.angle = angle;
      bevel.altitude = altitude;
      bevel.use_global_light = false;
    }
  }
}

}  // namespace kestro::psd
