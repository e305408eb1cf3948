// Brush dynamics: the generator, the control factors and the sampling of dab variations.
#include "tools/brush_dynamics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestro {
namespace {

// Turns brush settings, control inputs and the stroke's progress into the number of dabs and the
// variation of each one. The stroke context carries the dab index, the smoothed direction and a
// captured colour from call to call, so advance_stroke_direction has to run before the
// direction-based angles and scatter can follow a movement. Random values come only from the
// generator passed in, and a draw is skipped when its setting is off. The order of draws is thus
// part of the result: moving one changes every later value for the same seed.
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// These are the modes for which control_factor returns a value; the two lists must agree, or
// active() would miss a control that has an effect.
bool is_control_mode(std::uint8_t mode) {
  return mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 7;
}

// The factor 0..1 of a control mode, or nothing for modes that control nothing.
std::optional<double> control_factor(const BrushDynamics& d, std::uint8_t mode,
                                     std::int32_t fade_steps,
                                     const BrushDynamicsStrokeContext& context) {
  switch (mode) {
    case 1:
      // Falls linearly from 1 at dab 0 to 0 at dab fade_steps, then stays there: 5 of 20 steps
      // gives 0.75. The lower limit of 1 avoids dividing by zero.
      return std::max(0.0, 1.0 - double(context.dab_index) / double(std::max(fade_steps, 1)));
    case 2:
      return std::clamp(d.input_1, 0.0, 1.0);
    case 3:
      return std::clamp(d.input_2, 0.0, 1.0);
    case 4:
      if (!d.angle_input) return 1.0;
      // The second fmod brings negative angles into range: -90 becomes 270, hence 0.75.
      return std::fmod(std::fmod(*d.angle_input, 360.0) + 360.0, 360.0) / 360.0;
    case 7:
      return std::clamp(d.input_3, 0.0, 1.0);
    default:
      return std::nullopt;
  }
}

double degrees_of(double x, double y) { return std::atan2(y, x) * 180.0 / std::numbers::pi; }

double base_angle(const BrushDynamics& d, const BrushDynamicsStrokeContext& context) {
  switch (d.angle_control) {
    case 1:
      return control_factor(d, 1, d.angle_fade_steps, context).value_or(1.0) * 360.0;
    case 2:
      return std::clamp(d.input_1, 0.0, 1.0) * 360.0;
    case 3:
      return d.rotation_input.value_or(0.0);
    case 4:
      if (d.angle_input) return *d.angle_input;
      return d.rotation_input.value_or(0.0);
    case 5:
      return context.has_first_direction
                 ? degrees_of(context.first_direction_x, context.first_direction_y)
                 : 0.0;
    case 6:
      return context.has_direction ? degrees_of(context.direction_x, context.direction_y) : 0.0;
    case 7:
      return std::clamp(d.input_3, 0.0, 1.0) * 360.0;
    default:
      return 0.0;
  }
}

// A factor between its minimum and 1, lowered at random by the jitter, as size and
// roundness use it.
double factor_with_minimum(const BrushDynamics& d, double minimum, std::uint8_t control,
                           std::int32_t fade_steps, double jitter, BrushDynamicsRng& rng,
                           const BrushDynamicsStrokeContext& context) {
  // The floor of 0.01 keeps the factor above zero even when the minimum is set to 0.
  const double m = std::clamp(minimum, 0.01, 1.0);
  double v = 1.0;
  if (const auto f = control_factor(d, control, fade_steps, context)) v = (1.0 - m) * *f + m;
  if (jitter > 0.0) {
    const double u = rng.next_unit();
    // Jitter only lowers the value and never below m. With m 0.2 and a control of 0.5, v is 0.6;
    // jitter 0.5 and u 0.8 scale it by 0.6 to 0.36.
    v = std::clamp(v * (1.0 - std::min(jitter, 1.0) * u), m, 1.0);
  }
  return v;
}

// Opacity and flow: a controlled factor above a minimum, then jittered, clamped to
// [low, 1] whenever either step applied.
double strength_factor(const BrushDynamics& d, double minimum, std::uint8_t control,
                       std::int32_t fade_steps, double jitter, double low,
                       BrushDynamicsRng& rng, const BrushDynamicsStrokeContext& context) {
  // y stays unclamped so that jitter works on the raw controlled value. Unlike in
  // factor_with_minimum, jitter may pass below the minimum: 0.5 with jitter 1 and u 0.8 ends at
  // 0.1, and only `low` stops it.
  double y = 1.0;
  double result = 1.0;
  if (const auto f = control_factor(d, control, fade_steps, context)) {
    const double z = std::clamp(minimum, 0.0, 1.0);
    y = (1.0 - z) * *f + z;
    result = std::clamp(y, low, 1.0);
  }
  if (jitter > 0.0) {
    const double u = rng.next_unit();
    y *= 1.0 - std::min(jitter, 1.0) * u;
    result = std::clamp(y, low, 1.0);
  }
  return result;
}

}  // namespace

bool BrushDynamics::active() const {
  if (size_jitter > 0 || angle_jitter > 0 || roundness_jitter > 0 || scatter > 0 ||
      opacity_jitter > 0 || flow_jitter > 0) {
    return true;
  }
  // Angle control 8 falls to the default of base_angle and gives 0, so it counts as inactive like
  // 0.
  if (angle_control != 0 && angle_control != 8) return true;
  if (flip_x_jitter || flip_y_jitter || count > 1) return true;
  if (is_control_mode(size_control) || is_control_mode(roundness_control) ||
      is_control_mode(opacity_control) || is_control_mode(flow_control)) {
    return true;
  }
  if (texture_enabled && texture_depth > 0) return true;
  if (dots_enabled || force_active) return true;
  return color_enabled && (fg_bg_jitter > 0 || hue_jitter > 0 || saturation_jitter > 0 ||
                           brightness_jitter > 0 || is_control_mode(fg_bg_control) ||
                           purity != 0);
}

void BrushDynamicsRng::seed(std::uint32_t s) {
  // The multiplier is odd, so different seeds always give different states.
  state = (std::uint64_t{s} * 0xbf58476d1ce4e5b9ull) ^ kGolden;
}

// The SplitMix64 step: the state advances by an odd constant, so it passes through all 2^64 values
// before repeating, and the shifts and multiplications scramble a copy.
std::uint64_t BrushDynamicsRng::next_u64() {
  state += kGolden;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, which a double holds exactly, so the result is at least 0 and strictly
// below 1.
double BrushDynamicsRng::next_unit() { return double(next_u64() >> 11) * 0x1.0p-53; }

double BrushDynamicsRng::next_signed_unit() { return 2.0 * next_unit() - 1.0; }

bool BrushDynamicsRng::next_bool() { return (next_u64() >> 63) != 0; }

void advance_stroke_direction(BrushDynamicsStrokeContext& context, double dx, double dy) {
  const double length = std::sqrt(dx * dx + dy * dy);
  // Written as a negation so that a NaN length is rejected too; a zero move keeps the previous
  // direction.
  if (!(length > 0.0)) return;
  const double ux = dx / length;
  const double uy = dy / length;
  if (!context.has_direction) {
    context.direction_x = context.first_direction_x = ux;
    context.direction_y = context.first_direction_y = uy;
    context.has_direction = context.has_first_direction = true;
    return;
  }
  // Moves 35% of the way to the new direction, which smooths jagged input. From (1, 0) a move
  // along (0, 1) gives (0.65, 0.35), normalised to about (0.88, 0.47).
  const double ex = context.direction_x + 0.35 * (ux - context.direction_x);
  const double ey = context.direction_y + 0.35 * (uy - context.direction_y);
  const double e = std::sqrt(ex * ex + ey * ey);
  if (e > 1e-9) {
    context.direction_x = ex / e;
    context.direction_y = ey / e;
  } else {
    context.direction_x = ux;
    context.direction_y = uy;
  }
}

int sample_dab_count(const BrushDynamics& d, BrushDynamicsRng& rng,
                     const BrushDynamicsStrokeContext& context) {
  const int base = std::clamp(d.count, 1, 16);
  if (d.count < 2) return 1;
  double c = base;
  if (const auto f = control_factor(d, d.count_control, d.count_fade_steps, context)) {
    // Scales only the dabs beyond the first, so a factor of 0 still leaves one. A count of 8 at
    // factor 0.5 gives 4.5, which rounds to 5 without jitter.
    c = (base - 1) * *f + 1.0;
  }
  if (d.count_jitter > 0) {
    const double u = rng.next_unit();
    c *= 1.0 - std::min(d.count_jitter, 1.0) * u;
  }
  const long rounded = std::lround(c);
  // Strong jitter can round to 0, so the result is held to at least one dab.
  return int(std::clamp<long>(rounded, 1, base));
}

BrushDabVariation sample_dab_variation(const BrushDynamics& d, BrushDynamicsRng& rng,
                                       BrushDynamicsStrokeContext& context, int size) {
  BrushDabVariation v;
  if (d.scatter > 0) {
    double reach = std::max(size, 1) * std::min(d.scatter, 10.0);
    if (const auto f = control_factor(d, d.scatter_control, d.scatter_fade_steps, context)) {
      reach *= *f;
    }
    const double u1 = rng.next_signed_unit();
    // The first offset runs across the stroke, along the direction turned by a quarter. Size 20
    // and scatter 1.5 reach 30 pixels; with direction (1, 0) and u1 0.5 the offset is (0, 15).
    v.offset_x = u1 * reach * -context.direction_y;
    v.offset_y = u1 * reach * context.direction_x;
    if (d.scatter_both_axes) {
      const double u2 = rng.next_signed_unit();
      v.offset_x += u2 * reach * context.direction_x;
      v.offset_y += u2 * reach * context.direction_y;
    }
  }
  v.size = factor_with_minimum(d, d.min_size, d.size_control, d.size_fade_steps, d.size_jitter,
                               rng, context);
  double angle = base_angle(d, context);
  // Full jitter swings up to 180 degrees either way. The sum is not wrapped, so it may leave
  // 0..360.
  if (d.angle_jitter > 0) angle += std::min(d.angle_jitter, 1.0) * rng.next_signed_unit() * 180.0;
  v.angle = angle;
  v.roundness = factor_with_minimum(d, d.min_roundness, d.roundness_control,
                                    d.roundness_fade_steps, d.roundness_jitter, rng, context);
  if (d.flip_x_jitter) v.flip_x = rng.next_bool();
  if (d.flip_y_jitter) v.flip_y = rng.next_bool();
  // A controlled or jittered opacity stops at 0.03, while flow may drop to 0.
  v.opacity = strength_factor(d, d.min_opacity, d.opacity_control, d.opacity_fade_steps,
                              d.opacity_jitter, 0.03, rng, context);
  v.flow = strength_factor(d, d.min_flow, d.flow_control, d.flow_fade_steps, d.flow_jitter, 0.0,
                           rng, context);
  if (d.color_enabled) {
    // Without per-dab colour, the first sampled colour holds for later dabs, and fades and draws
    // are skipped. Returning here is possible only because colour is the last step.
    if (!d.color_per_dab && context.color_captured) {
      v.mix = context.captured_mix;
      v.hue = context.captured_hue;
      v.saturation = context.captured_saturation;
      v.brightness = context.captured_brightness;
      return v;
    }
    double p = 0.0;
    if (const auto f = control_factor(d, d.fg_bg_control, d.fg_bg_fade_steps, context)) {
      p = 1.0 - *f;
    }
    // Jitter covers only the distance left to 1: p 0.4 with jitter 0.5 and a draw of 0.5 becomes
    // 0.55.
    if (d.fg_bg_jitter > 0) p += rng.next_unit() * (1.0 - p) * std::min(d.fg_bg_jitter, 1.0);
    v.mix = std::clamp(p, 0.0, 1.0);
    if (d.hue_jitter > 0) v.hue = std::min(d.hue_jitter, 1.0) * rng.next_signed_unit() * 0.5;
    if (d.saturation_jitter > 0) {
      v.saturation = std::min(d.saturation_jitter, 1.0) * rng.next_signed_unit();
    }
    if (d.brightness_jitter > 0) {
      v.brightness = std::min(d.brightness_jitter, 1.0) * rng.next_signed_unit();
    }
    if (!d.color_per_dab) {
      context.color_captured = true;
      context.captured_mix = v.mix;
      context.captured_hue = v.hue;
      context.captured_saturation = v.saturation;
      context.captured_brightness = v.brightness;
    }
  }
  return v;
}

}  // namespace kestro
