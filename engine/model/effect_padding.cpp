// Effect padding of styles, layers and documents, and the padding styled groups add.
#include "model/effect_padding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestro {
namespace {

// A non-negative distance in whole pixels from a value read from a file: NaN counts as 0
// and the magnitude is capped before any conversion to an integer.
int capped(double value) {
  if (!(value > 0.0)) return 0;
  return static_cast<int>(std::min(value, double(kMaxEffectPadding)));
}

// ceil(value), counting as 0 when the value is not positive.
int ceil_extent(double value) { return capped(std::ceil(value)); }

// |lround(value)|; lround rounds halves away from zero, so this is lround(|value|).
int rounded_magnitude(double value) {
  const double magnitude = std::fabs(value);
  // Tested before lround, whose result is unspecified for values too large for a long. NaN and
  // infinity both fail the comparison and are told apart here: NaN gives 0, infinity the cap.
  if (!(magnitude < double(kMaxEffectPadding))) return std::isnan(value) ? 0 : kMaxEffectPadding;
  return static_cast<int>(std::lround(magnitude));
}

// Callers pass values no larger than the cap plus 2, so the sum is about 1 << 21 at most and
// cannot overflow before it is cut back.
int add_capped(int a, int b) { return std::min(a + b, kMaxEffectPadding); }

int drop_shadow_padding(const LayerDropShadow& shadow) {
  const double t = (180.0 - double(shadow.angle)) * std::numbers::pi / 180.0;
  const double distance = shadow.distance;
  // Adding the two offsets gives one number that covers the shift along either axis. The signs do
  // not matter, as only magnitudes are added. Angle 90, distance 10 and size 4 give 0 + 10, then 4
  // + 2 more, so 16.
  const int offset = add_capped(rounded_magnitude(std::cos(t) * distance),
                                rounded_magnitude(std::sin(t) * distance));
  return add_capped(offset, ceil_extent(shadow.size) + 2);
}

}  // namespace

int layer_style_effect_padding(const LayerStyle& style) {
  if (!style.enabled || style.empty()) return 0;
  int padding = 0;
  // Keeps the largest reach and not the sum: effects needing 14 and 4 pixels pad by 14.
  const auto consider = [&padding](int value) { padding = std::max(padding, value); };
  for (const LayerDropShadow& shadow : style.drop_shadows) {
    // Size is not tested here, unlike for the other effects, because the offset alone can carry a
    // shadow of size 0 past the layer.
    if (shadow.enabled && shadow.opacity > 0.0f) consider(drop_shadow_padding(shadow));
  }
  for (const LayerOuterGlow& glow : style.outer_glows) {
    if (glow.enabled && glow.opacity > 0.0f && glow.size > 0.0f) {
      consider(ceil_extent(glow.size) + 2);
    }
  }
  for (const LayerSatin& satin : style.satins) {
    if (satin.enabled && satin.opacity > 0.0f && satin.size > 0.0f) {
      consider(std::max(ceil_extent(satin.size), 1) + 1);
    }
  }
  for (const LayerStroke& stroke : style.strokes) {
    // A stroke of size 2.5 pads 3 + 1 = 4; one that is disabled, fully transparent or of size 0
    // pads nothing.
    if (stroke.enabled && stroke.opacity > 0.0f && stroke.size > 0.0f) {
      consider(std::max(ceil_extent(stroke.size), 1) + 1);
    }
  }
  for (const LayerBevelEmboss& bevel : style.bevels) {
    // One visible half is enough for the bevel to count.
    const bool visible = bevel.highlight_opacity > 0.0f || bevel.shadow_opacity > 0.0f;
    const bool outside = bevel.style >= 1 && bevel.style <= 3;
    if (bevel.enabled && bevel.size > 0.0f && visible && outside) {
      // Size and soften are added before rounding up: 2.4 and 0.4 make 2.8, which gives 3 + 2 = 5,
      // where rounding each first would give 6.
      consider(ceil_extent(double(bevel.size) + double(bevel.soften)) + 2);
    }
  }
  return padding;
}

// Groups recurse to any depth, and the paddings are compared, not added as in collect_group_info.
// Children of a layer that is not a group are ignored.
int layer_effect_padding(const Layer& layer) {
  int padding = layer_style_effect_padding(layer.layer_style());
  if (layer.kind() == LayerKind::group) {
    for (const Layer& child : layer.children()) {
      padding = std::max(padding, layer_effect_padding(child));
    }
  }
  return padding;
}

int document_effect_padding(const Document& document) {
  int padding = 0;
  for (const Layer& layer : document.layers()) {
    padding = std::max(padding, layer_effect_padding(layer));
  }
  return padding;
}

bool group_style_renders(const Layer& layer) {
  return layer.kind() == LayerKind::group && layer.layer_style().enabled &&
         !layer.layer_style().empty();
}

namespace {

// The padding and inside arguments describe the groups above these layers, so a group's own style
// affects only what lies below it. The flag is passed separately because a style can render and
// still pad by 0, which the sum alone would not show.
void collect_group_info(const std::vector<Layer>& layers, int padding, bool inside,
                        std::unordered_map<std::uint64_t, AncestorGroupStyleInfo>& out) {
  for (const Layer& layer : layers) {
    if (layer.kind() == LayerKind::group) {
      const bool renders = group_style_renders(layer);
      const int own = renders ? layer_style_effect_padding(layer.layer_style()) : 0;
      // Nesting depth is unbounded, so the sum saturates at the cap.
      const int inner = std::min(padding + own, kMaxEffectPadding);
      // With rendering groups of padding 14 and 4 nested, a layer directly in the outer one gets
      // 14 and a layer in the inner one 18. A group that does not render adds 0 but passes on the
      // flag from above.
      collect_group_info(layer.children(), inner, inside || renders, out);
    } else if (inside) {
      // try_emplace leaves an existing entry alone, so for a repeated id the first layer met in
      // this depth-first walk decides.
      out.try_emplace(layer.id(), AncestorGroupStyleInfo{padding, true});
    }
  }
}

}  // namespace

std::unordered_map<std::uint64_t, AncestorGroupStyleInfo> collect_ancestor_group_style_info(
    const std::vector<Layer>& roots) {
  std::unordered_map<std::uint64_t, AncestorGroupStyleInfo> info;
  collect_group_info(roots, 0, false, info);
  return info;
}

}  // namespace kestro
