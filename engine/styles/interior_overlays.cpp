// Preparation of the folded fill effects and the per-pixel folding of overlays and satins.
#include "styles/interior_overlays.h"

#include <optional>

#include "color/blend_modes.h"
#include "color/clamp.h"
#include "color/gradient.h"
#include "color/linear_blend.h"
#include "styles/detail/effect_rules.h"
#include "styles/effect_frame.h"
#include "styles/effect_gradient_box.h"
#include "styles/overlays.h"

namespace kestro::render_detail {

namespace {

Rgb8 bytes(RgbColor c) { return {c.r, c.g, c.b}; }

// The start of a record's prepared overlay: its kind, blend mode and opacity (the record's,
// through effect_opacity); nothing for a disabled record or an opacity not above 0.
template <typename Record>
std::optional<PreparedInteriorOverlay> drawn_overlay(const Record& record, std::uint8_t kind) {
  const float opacity = effect_opacity(record.opacity);
  if (!record.enabled || !(opacity > 0.0f)) {
    return std::nullopt;
  }
  PreparedInteriorOverlay overlay;
  overlay.kind = kind;
  overlay.mode = record.blend_mode;
  overlay.opacity = opacity;
  return overlay;
}

}  // namespace

// The order of the three loops is the painting order, since fold_interior_overlays runs from first
// to last: a normal colour overlay at full opacity ends up over the patterns and gradients.
std::vector<PreparedInteriorOverlay> prepare_interior_overlays(const Layer& layer,
                                                               const LayerStyle& style,
                                                               const PixelBuffer& pixels,
                                                               Rect bounds,
                                                               const PatternStore* patterns) {
  std::vector<PreparedInteriorOverlay> prepared;
  prepared.reserve(style.pattern_overlays.size() + style.gradient_fills.size() +
                   style.color_overlays.size());
  if (patterns != nullptr) {
    for (const LayerPatternOverlay& record : style.pattern_overlays) {
      std::optional<PreparedInteriorOverlay> overlay = drawn_overlay(record, 0);
      if (!overlay) {
        continue;
      }
      const PatternResource* pattern = patterns->find(record.pattern_id);
      // A record whose pattern is not found or has an empty tile is dropped here. Without a
      // sampler, fold_interior_overlays would paint it as a flat fill of the default colour.
      if (pattern != nullptr && !pattern->tile.empty()) {
        overlay->sampler = pattern_overlay_sampler(layer, record, pattern->tile);
        prepared.push_back(*overlay);
      }
    }
  }
  for (const LayerGradientFill& record : style.gradient_fills) {
    if (std::optional<PreparedInteriorOverlay> overlay = drawn_overlay(record, 1)) {
      // The pointer refers to the style's own record, so the loop must iterate by reference; a
      // copy would leave it dangling.
      overlay->gradient = &record.gradient;
      overlay->paint_bounds = overlay_gradient_box(layer, pixels, bounds, record.gradient);
      prepared.push_back(*overlay);
    }
  }
  for (const LayerColorOverlay& record : style.color_overlays) {
    if (std::optional<PreparedInteriorOverlay> overlay = drawn_overlay(record, 2)) {
      overlay->color = record.color;
      prepared.push_back(*overlay);
    }
  }
  return prepared;
}

std::array<std::uint8_t, 3> fold_effect_color(std::array<std::uint8_t, 3> color, RgbColor effect,
                                              float alpha, BlendMode mode, int x, int y,
                                              DissolveField field, bool linear_light) {
  // Dissolve is settled before the choice of colour space because nothing is mixed: a pixel takes
  // the whole effect colour or keeps its own.
  if (mode == BlendMode::dissolve) {
    return dissolve_coverage(x, y, alpha, field) > 0.0f ? bytes(effect) : color;
  }
  if (linear_light) {
    // Over the opaque content the special fill fades the source inside the blend, as the
    // pre-fading below does on bytes.
    if (mode == BlendMode::colorBurn || mode == BlendMode::linearBurn ||
        mode == BlendMode::colorDodge || mode == BlendMode::linearDodge) {
      return composite_special_fill_linear(bytes(effect), color, mode, 1.0f, alpha, 1.0f, 1.0f)
          .color;
    }
    return composite_blended_linear(bytes(effect), color, mode, alpha, 1.0f);
  }
  Rgb8 source = bytes(effect);
  float a = alpha;
  // White leaves the content unchanged in a burn, so the effect colour fades toward it: a channel
  // of 55 at alpha 0.5 becomes 255 - 200 x 0.5 = 155.
  if (mode == BlendMode::colorBurn || mode == BlendMode::linearBurn) {
    for (std::uint8_t& c : source) {
      c = clamp_byte(255.0f - (255.0f - static_cast<float>(c)) * alpha);
    }
    // The fade has already used up alpha, so the blend runs at full strength; passing alpha on
    // would apply it twice.
    a = alpha > 0.0f ? 1.0f : 0.0f;
  } else if (mode == BlendMode::colorDodge || mode == BlendMode::linearDodge) {
    for (std::uint8_t& c : source) {
      c = clamp_byte(static_cast<float>(c) * alpha);
    }
    a = alpha > 0.0f ? 1.0f : 0.0f;
  }
  return composite_blended_rgb(source, color, mode, a, 1.0f);
}

std::array<std::uint8_t, 3> fold_interior_overlays(
    std::array<std::uint8_t, 3> color, const std::vector<PreparedInteriorOverlay>& overlays, int x,
    int y, bool linear_light) {
  for (const PreparedInteriorOverlay& overlay : overlays) {
    // These defaults serve the colour overlays. A gradient or pattern overlay replaces all three
    // below, provided its gradient or sampler is set.
    RgbColor effect = overlay.color;
    float a = overlay.opacity;
    DissolveField field = DissolveField::color_overlay;
    if (overlay.kind == 1 && overlay.gradient != nullptr) {
      const float t = finite_gradient_position(
          effect_gradient_position(*overlay.gradient, overlay.paint_bounds, x, y));
      effect = gradient_color_dithered(*overlay.gradient, t, x, y, true);
      // Colour and opacity are read at the same position t. A stop opacity of 0.5 under a record
      // opacity of 0.8 gives 0.4.
      a = overlay.opacity * gradient_stop_opacity(*overlay.gradient, t, true);
      field = DissolveField::gradient_fill;
    } else if (overlay.kind == 0 && overlay.sampler) {
      const PatternSample sample = overlay.sampler->sample(x, y);
      effect = sample.color;
      a = overlay.opacity * sample.alpha;
      field = DissolveField::pattern_overlay;
    }
    // The prepared opacity is above 0, but a clear gradient stop or pattern pixel can still bring
    // the product to 0, and the colour then passes through unchanged.
    if (a > 0.0f) {
      // The result is the base for the next overlay, already rounded to bytes, so reordering the
      // list can change the final colour.
      color = fold_effect_color(color, effect, a, overlay.mode, x, y, field, linear_light);
    }
  }
  return color;
}

std::array<std::uint8_t, 3> fold_prepared_satins(std::array<std::uint8_t, 3> color,
                                                 const std::vector<PreparedSatin>& satins, int x,
                                                 int y, bool linear_light) {
  for (const PreparedSatin& satin : satins) {
    // The contains test guards the unchecked mask index below; a satin that does not reach the
    // pixel leaves the colour alone.
    if (satin.settings == nullptr || !satin.mask || !satin.mask_rect.contains(x, y)) {
      continue;
    }
    // The mask is stored row by row from its rect's corner: with the rect at (10, 20) and 50 wide,
    // pixel (13, 22) is 2 x 50 + 3 = 103.
    const std::size_t index = static_cast<std::size_t>(y - satin.mask_rect.y) *
                                  static_cast<std::size_t>(satin.mask_rect.width) +
                              static_cast<std::size_t>(x - satin.mask_rect.x);
    const float a = clamp_unit(effect_opacity(satin.settings->opacity)) * satin.mask->mask[index];
    if (!(a > 0.0f)) {
      continue;
    }
    // Satins do not go through fold_effect_color: their burns and dodges blend at a directly,
    // without fading the satin's colour first.
    if (satin.settings->blend_mode == BlendMode::dissolve) {
      if (dissolve_coverage(x, y, a, kSatinField) > 0.0f) {
        color = bytes(satin.settings->color);
      }
    } else if (linear_light) {
      color = composite_blended_linear(bytes(satin.settings->color), color,
                                       satin.settings->blend_mode, a, 1.0f);
    } else {
      color = composite_blended_rgb(bytes(satin.settings->color), color, satin.settings->blend_mode,
                                    a, 1.0f);
    }
  }
  return color;
}

}  // namespace kestro::render_detail
