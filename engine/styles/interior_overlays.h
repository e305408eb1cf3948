// Fill effects and satins folded into a layer's own colours: the overlays prepared once per
// layer and the per-pixel folding of overlays and satins into a content colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "color/dissolve.h"
#include "color/gradient.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/satin.h"
#include "vector/pattern_tile_sampler.h"

namespace kestro KESTRO_API {
namespace render_detail {

// One colour, gradient or pattern overlay prepared for folding.
struct PreparedInteriorOverlay {
  std::uint8_t kind = 0;  // 0 pattern, 1 gradient, 2 colour
  BlendMode mode = BlendMode::normal;
  float opacity = 0.0f;                          // always above 0
  RgbColor color;                                // colour overlays only
  std::optional<PatternTileSampler> sampler;     // pattern overlays only
  const LayerStyleGradient* gradient = nullptr;  // gradient overlays only; into the style
  GradientBox paint_bounds;                      // gradient overlays only
};

// The style's enabled overlays with opacity above 0: every pattern overlay whose tile the
// store holds (none without a store), then every gradient overlay (laid over
// overlay_gradient_box of the pixels at `bounds`), then every colour overlay, each list
// in order. The records point into `style` and `patterns`, which must outlive them.
std::vector<PreparedInteriorOverlay> prepare_interior_overlays(const Layer& layer,
                                                               const LayerStyle& style,
                                                               const PixelBuffer& pixels,
                                                               Rect bounds,
                                                               const PatternStore* patterns);

// The content colour with one effect colour folded in at alpha a: dissolve replaces it or
// not; the burns and the dodges first fade the effect colour (toward white or black) and
// blend it fully; other modes blend at a. The content counts as opaque. With
// `linear_light` the colours blend and mix in linear light, as the layer's target does.
std::array<std::uint8_t, 3> fold_effect_color(std::array<std::uint8_t, 3> color, RgbColor effect,
                                              float alpha, BlendMode mode, int x, int y,
                                              DissolveField field, bool linear_light = false);

// Every prepared overlay folded into the colour at document pixel (x, y), in order.
std::array<std::uint8_t, 3> fold_interior_overlays(
    std::array<std::uint8_t, 3> color, const std::vector<PreparedInteriorOverlay>& overlays, int x,
    int y, bool linear_light = false);

// Every prepared satin folded into the colour at (x, y), which must lie inside each satin's
// mask rect: blended at its opacity (at most 1) times its mask; dissolve replaces or not.
std::array<std::uint8_t, 3> fold_prepared_satins(std::array<std::uint8_t, 3> color,
                                                 const std::vector<PreparedSatin>& satins, int x,
                                                 int y, bool linear_light = false);

}  // namespace render_detail
}  // namespace KESTRO_API
