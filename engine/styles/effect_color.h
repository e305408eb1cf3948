// composite_effect_color: the one road by which every effect pixel reaches a render target,
// with the dissolve decision and the pre-fading of the dodge and burn modes.
#pragma once

#include "color/clamp.h"
#include "color/dissolve.h"
#include "model/blend_mode.h"
#include "model/rgb_color.h"

namespace kestro::render_detail {

// Paints one effect pixel at document position (x, y). Dissolve draws the colour fully
// (normal, alpha 1) or not at all. Colour and linear dodge, colour and linear burn go to the
// target's special fill where its alpha is below 1 (outside included) or where it blends in
// linear light; over an opaque pixel of a target that blends the bytes their colour is
// first faded toward the mode's neutral colour (black for the dodges, white for the burns)
// by alpha and drawn at alpha 1, as Photoshop draws these effects (a linear-dodge highlight
// adds its colour scaled by its alpha). Every other mode passes through unchanged.
// The alpha is not clamped here; the target clamps what it receives.
template <typename Target>
void composite_effect_color(Target& target, int x, int y, RgbColor color, float alpha,
                            BlendMode mode, DissolveField field) {
  switch (mode) {
    case BlendMode::dissolve:
      if (dissolve_coverage(x, y, alpha, field) > 0.0f) {
        target.composite_color(x, y, color, 1.0f, BlendMode::normal);
      }
      return;
    case BlendMode::colorDodge:
    case BlendMode::linearDodge:
    case BlendMode::colorBurn:
    case BlendMode::linearBurn: {
      if (target.blends_in_linear_light() || target.sample_color(x, y).alpha < 1.0f) {
        target.composite_special_fill_color(x, y, color, 1.0f, alpha, 1.0f, mode);
        return;
      }
      const auto fade = [&](std::uint8_t c) {
        const float v = static_cast<float>(c);
        const bool dodge = mode == BlendMode::colorDodge || mode == BlendMode::linearDodge;
        return dodge ? clamp_byte(v * alpha) : clamp_byte(255.0f - (255.0f - v) * alpha);
      };
      target.composite_color(x, y, RgbColor{fade(color.r), fade(color.g), fade(color.b)},
                             alpha > 0.0f ? 1.0f : 0.0f, mode);
      return;
    }
    default:
      target.composite_color(x, y, color, alpha, mode);
      return;
  }
}

}  // namespace kestro::render_detail
