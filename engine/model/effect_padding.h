// How far layer effects reach beyond the pixels they are drawn from, for layers, groups,
// documents and the styled groups above a layer.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_style.h"

namespace kestro KESTRO_API {

// Paddings are capped here: effect distances and sizes come from files, and anything
// larger cannot be drawn anyway. The cap keeps every padding sum inside an int.
inline constexpr int kMaxEffectPadding = 1 << 20;

// The largest reach of the style's enabled effects that draw outside the layer (drop
// shadows, outer glows, satins, strokes, and outer, emboss and pillow-emboss bevels);
// 0 for a disabled or empty style. A drop shadow of angle 120, distance 5 and size 5 pads
// |lround(cos 60 deg * 5)| + |lround(sin 60 deg * 5)| + 5 + 2 = 14.
int layer_style_effect_padding(const LayerStyle& style);
// For a group the largest of its own style's padding and its children's; otherwise its
// style's padding.
int layer_effect_padding(const Layer& layer);
// The largest padding over the root layers; 0 without layers.
int document_effect_padding(const Document& document);

// A group whose style is enabled and not empty: its own effects are drawn on its
// silhouette.
bool group_style_renders(const Layer& layer);

struct AncestorGroupStyleInfo {
  std::int32_t padding = 0;  // summed padding of the styled groups above the layer
  bool inside_styled_group = true;
};

// For every non-group layer below at least one group whose style renders: the summed
// padding of the rendering groups above it (the first entry of an id wins). Other layers
// get no entry.
std::unordered_map<std::uint64_t, AncestorGroupStyleInfo> collect_ancestor_group_style_info(
    const std::vector<Layer>& roots);

}  // namespace kestro
