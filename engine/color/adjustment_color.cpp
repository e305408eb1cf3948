// The per-colour maths of the eight adjustment kinds, their tables and the pixel loop.
#include "color/adjustment_color.h"

#include <algorithm>
#include <cmath>

#include "color/channel_adjustments.h"
#include "color/clamp.h"
#include "color/detail/hue_saturation.h"

namespace kestro {

namespace {

std::uint8_t apply_levels_record(std::uint8_t value, const LevelsRecord& r) {
  const double x = std::clamp(static_cast<double>(value - r.black_input) /
                                  (r.white_input - r.black_input),
                              0.0, 1.0);
  const double mapped = std::pow(x, 1.0 / (r.gamma_percent / 100.0)) *
                            (r.white_output - r.black_output) +
                        r.black_output;
  return clamp_byte(static_cast<float>(mapped));
}

// Each channel goes through its own record first and the composite (master) record after,
// as Photoshop's Levels does; the other order renders files visibly differently.
RgbColor apply_levels(RgbColor c, const LevelsAdjustment& levels) {
  const LevelsRecord master = levels_master_record(levels);
  return {apply_levels_record(apply_levels_record(c.r, clamp_levels_record(levels.red)), master),
          apply_levels_record(apply_levels_record(c.g, clamp_levels_record(levels.green)),
                              master),
          apply_levels_record(apply_levels_record(c.b, clamp_levels_record(levels.blue)),
                              master)};
}

// The combined curve tables of the last curves seen on this thread.
struct CachedCurvesLut {
  // The whole settings are kept and compared, so a change to the curves is noticed without the
  // caller having to invalidate anything.
  CurvesAdjustment key;
  RgbLut lut{};
  // Needed beside the key: a fresh cache holds default settings with all-zero tables, and curves
  // equal to those defaults would otherwise match and turn every colour black.
  bool valid = false;
};

// Called colour by colour, this builds the tables only when the curves differ from the previous
// call's on the same thread. There is one entry, so alternating between two settings rebuilds them
// on every call. Being thread_local, the cache needs no lock.
RgbColor apply_curves(RgbColor c, const CurvesAdjustment& curves) {
  thread_local CachedCurvesLut cache;
  if (!cache.valid || !(cache.key == curves)) {
    cache.key = curves;
    cache.lut = build_curves_lut(curves);
    cache.valid = true;
  }
  return {cache.lut[0][c.r], cache.lut[1][c.g], cache.lut[2][c.b]};
}

// Each slider shifts its own channel by a percentage of 255, rounded to a whole step: 50 becomes
// 127.5 and then 128, so a red of 100 turns into 228. Sliders beyond 100 either way count as 100.
RgbColor apply_color_balance(RgbColor c, const ColorBalanceAdjustment& balance) {
  const auto offset = [](int value) {
    return static_cast<float>(std::round(std::clamp(value, -100, 100) * 255.0 / 100.0));
  };
  return {clamp_byte(c.r + offset(balance.cyan_red)),
          clamp_byte(c.g + offset(balance.magenta_green)),
          clamp_byte(c.b + offset(balance.yellow_blue))};
}

// The comparisons are open-ended because the records arrive here unclamped: a black point of -5 or
// a white point of 300 still counts as identity.
bool is_identity(const LevelsRecord& r) {
  return r.black_input <= 0 && r.white_input >= 255 && r.gamma_percent == 100 &&
         r.black_output <= 0 && r.white_output >= 255;
}

bool is_identity(const RgbLut& lut) {
  for (const ChannelLut& channel : lut) {
    for (std::size_t i = 0; i < channel.size(); ++i) {
      if (channel[i] != i) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

RgbColor apply_adjustment_to_color(RgbColor c, const AdjustmentSettings& settings) {
  switch (settings.kind) {
    case AdjustmentKind::levels:
      return apply_levels(c, settings.levels);
    case AdjustmentKind::curves:
      return apply_curves(c, settings.curves);
    case AdjustmentKind::hue_saturation:
      return apply_hue_saturation(c, settings.hue_saturation);
    case AdjustmentKind::color_balance:
      return apply_color_balance(c, settings.color_balance);
    case AdjustmentKind::invert:
      return {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
              static_cast<std::uint8_t>(255 - c.b)};
    case AdjustmentKind::posterize: {
      const int levels = settings.posterize.levels;
      return {posterize_channel_value(c.r, levels), posterize_channel_value(c.g, levels),
              posterize_channel_value(c.b, levels)};
    }
    case AdjustmentKind::threshold: {
      // The level itself falls on the white side: at level 128 a luminance of 128 gives 255 and
      // 127 gives 0.
      const std::uint8_t v =
          threshold_luminance(c.r, c.g, c.b) >= settings.threshold.level ? 255 : 0;
      return {v, v, v};
    }
    case AdjustmentKind::brightness_contrast: {
      const BrightnessContrastAdjustment& bc = settings.brightness_contrast;
      return {brightness_contrast_channel_value(c.r, bc.brightness, bc.contrast, bc.use_legacy),
              brightness_contrast_channel_value(c.g, bc.brightness, bc.contrast, bc.use_legacy),
              brightness_contrast_channel_value(c.b, bc.brightness, bc.contrast, bc.use_legacy)};
    }
  }
  return c;
}

// Samples the adjustment with the 256 greys and stores each output channel separately. This holds
// only where an output channel depends on the same input channel alone; a new kind that mixes
// channels must join the cases returned without a table, or the default would tabulate it wrongly.
AdjustmentLut build_adjustment_lut(const AdjustmentSettings& settings) {
  AdjustmentLut lut;
  switch (settings.kind) {
    case AdjustmentKind::curves:
      // These are the tables apply_curves looks up, so they are taken whole instead of being
      // sampled.
      lut.table = build_curves_lut(settings.curves);
      lut.valid = true;
      return lut;
    case AdjustmentKind::hue_saturation:
    case AdjustmentKind::threshold:
      return lut;
    default:
      break;
  }
  // The counter is an int because a byte would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    const RgbColor out = apply_adjustment_to_color({v, v, v}, settings);
    lut.table[0][static_cast<std::size_t>(i)] = out.r;
    lut.table[1][static_cast<std::size_t>(i)] = out.g;
    lut.table[2][static_cast<std::size_t>(i)] = out.b;
  }
  lut.valid = true;
  return lut;
}

// Works in place and touches three bytes per pixel, so `step` must be at least 3; a step of 4
// passes over alpha.
void apply_adjustment_to_run(std::uint8_t* pixels, std::size_t count, std::size_t step,
                             const AdjustmentSettings& settings, const AdjustmentLut& lut) {
  std::uint8_t* p = pixels;
  if (lut.valid) {
    for (std::size_t i = 0; i < count; ++i, p += step) {
      p[0] = lut.table[0][p[0]];
      p[1] = lut.table[1][p[1]];
      p[2] = lut.table[2][p[2]];
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i, p += step) {
    // All three channels are read before any is written, as the result may depend on the whole
    // original colour.
    const RgbColor out = apply_adjustment_to_color({p[0], p[1], p[2]}, settings);
    p[0] = out.r;
    p[1] = out.g;
    p[2] = out.b;
  }
}

void apply_adjustment_to_pixels(PixelBuffer& pixels, const AdjustmentSettings& settings) {
  const PixelFormat format = pixels.format();
  if (pixels.empty() || format.depth != BitDepth::u8 || format.channels < 3) {
    return;
  }
  // Built once for all the rows, which keeps the per-pixel work to three lookups for the kinds
  // that have a table.
  const AdjustmentLut lut = build_adjustment_lut(settings);
  for (int y = 0; y < pixels.height(); ++y) {
    // Each row is fetched by its own index, so nothing here relies on rows lying back to back in
    // memory.
    apply_adjustment_to_run(pixels.row(y).data(), std::size_t(pixels.width()), format.channels, settings, lut);
  }
}

bool adjustment_has_effect(const AdjustmentSettings& settings) {
  switch (settings.kind) {
    case AdjustmentKind::levels: {
      const LevelsAdjustment& l = settings.levels;
      return !(is_identity(l.master) && is_identity(l.red) && is_identity(l.green) &&
               is_identity(l.blue));
    }
    case AdjustmentKind::curves:
      // Judged by the resulting tables and not by the points, so extra points that leave every
      // value in place count as no effect. The tables are built anew on each call.
      return !is_identity(build_curves_lut(settings.curves));
    case AdjustmentKind::hue_saturation: {
      const HueSaturationAdjustment& h = settings.hue_saturation;
      // Colorize counts as an effect even with all deltas at zero.
      if (h.colorize || h.hue_shift != 0 || h.saturation_delta != 0 || h.lightness_delta != 0) {
        return true;
      }
      return std::any_of(h.bands.begin(), h.bands.end(), [](const HueSaturationBand& band) {
        return band.hue != 0 || band.saturation != 0 || band.lightness != 0;
      });
    }
    case AdjustmentKind::color_balance: {
      const ColorBalanceAdjustment& b = settings.color_balance;
      return b.cyan_red != 0 || b.magenta_green != 0 || b.yellow_blue != 0;
    }
    case AdjustmentKind::brightness_contrast:
      // The use_legacy flag is ignored here: with both amounts at zero it does not count as an
      // effect.
      return settings.brightness_contrast.brightness != 0 ||
             settings.brightness_contrast.contrast != 0;
    case AdjustmentKind::invert:
    case AdjustmentKind::posterize:
    case AdjustmentKind::threshold:
      return true;
  }
  // Reached only by a kind outside the cases, which apply_adjustment_to_color likewise leaves
  // unchanged.
  return false;
}

}  // namespace kestro
