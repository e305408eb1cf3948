// A small render target for the effect tests: colour and alpha planes over a rect, the
// colour library's compositing, and a log of every write the effects make.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "color/blend_modes.h"
#include "color/clamp.h"
#include "color/special_fill.h"
#include "model/blend_mode.h"
#include "model/layer.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "styles/effect_paint.h"

namespace kestro::test {

struct TargetSample {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  float alpha = 0.0f;
};

// An entry holds the arguments as the effect passed them, before any clamping or bounds test.
struct TargetWrite {
  int x = 0;
  int y = 0;
  RgbColor color;
  float alpha = 0.0f;  // composite_color's alpha, or the special fill's fill
  BlendMode mode = BlendMode::normal;
  bool special = false;
};

class EffectTestTarget {
 public:
  explicit EffectTestTarget(Rect bounds, float initial_alpha = 0.0f, RgbColor initial = {})
      : bounds_(bounds),
        colors_(static_cast<std::size_t>(bounds.width * bounds.height), initial),
        alpha_(colors_.size(), initial_alpha) {}

  void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) {
    // Logged ahead of the early return, so tests also see writes that are outside the target or
    // have no alpha.
    writes.push_back({x, y, color, alpha, mode, false});
    const float a = clamp_unit(alpha);
    // Written as a negated comparison so that a NaN alpha is rejected too; `a <= 0.0f` would let
    // it through.
    if (!bounds_.contains(x, y) || !(a > 0.0f)) return;
    const std::size_t i = index(x, y);
    const RgbColor d = colors_[i];
    const Rgb8 out =
        composite_blended_rgb({color.r, color.g, color.b}, {d.r, d.g, d.b}, mode, a, alpha_[i]);
    colors_[i] = {out[0], out[1], out[2]};
    // Source-over alpha: 0.5 drawn over 0.5 gives 0.5 + 0.5 x 0.5 = 0.75. It is updated last
    // because the blend above needs the old alpha.
    alpha_[i] = a + (1.0f - a) * alpha_[i];
  }

  void composite_special_fill_color(int x, int y, RgbColor color, float coverage, float fill,
                                    float opacity, BlendMode mode) {
    // Only the fill is kept, in the alpha slot; coverage and opacity are not logged.
    writes.push_back({x, y, color, fill, mode, true});
    if (!bounds_.contains(x, y) || !(coverage > 0.0f) || !(fill > 0.0f) || !(opacity > 0.0f)) {
      return;
    }
    const std::size_t i = index(x, y);
    const RgbColor d = colors_[i];
    const SpecialFillResult out = composite_special_fill_rgb(
        {color.r, color.g, color.b}, {d.r, d.g, d.b}, mode, coverage, fill, opacity, alpha_[i]);
    colors_[i] = {out.color[0], out.color[1], out.color[2]};
    alpha_[i] = out.alpha;
  }

  // Outside the bounds this gives transparent black, whereas color() and alpha() below do no check
  // and need a point inside.
  TargetSample sample_color(int x, int y) const {
    if (!bounds_.contains(x, y)) return {};
    const std::size_t i = index(x, y);
    return {colors_[i].r, colors_[i].g, colors_[i].b, alpha_[i]};
  }

  bool blends_in_linear_light() const { return false; }

  RgbColor color(int x, int y) const { return colors_[index(x, y)]; }
  float alpha(int x, int y) const { return alpha_[index(x, y)]; }
  const std::vector<float>& alphas() const { return alpha_; }
  const std::vector<RgbColor>& colors() const { return colors_; }

  std::vector<TargetWrite> writes;

 private:
  std::size_t index(int x, int y) const {
    // Row-major offset from the top left corner: with bounds {-10, -10, 60, 60}, the point (0, 0)
    // is at 10 x 60 + 10 = 610.
    return static_cast<std::size_t>((y - bounds_.y) * bounds_.width + (x - bounds_.x));
  }

  Rect bounds_;
  // Must stay declared before `alpha_`, whose initializer reads the size of this vector.
  std::vector<RgbColor> colors_;
  std::vector<float> alpha_;
};

// A pixel layer of rgba8 pixels at `bounds`, filled with `alpha` (colour black).
inline Layer shape_layer(Rect bounds, std::uint8_t alpha = 255, std::uint64_t id = 1) {
  PixelBuffer pixels(bounds.width, bounds.height, PixelFormat::rgba8());
  for (int y = 0; y < bounds.height; ++y) {
    for (int x = 0; x < bounds.width; ++x) {
      // Only the alpha byte is written; the colour bytes stay as the new buffer has them.
      pixels.pixel(x, y)[3] = alpha;
    }
  }
  Layer layer(id, "shape", std::move(pixels));
  layer.set_bounds(bounds);
  return layer;
}

// The alpha a plan hands on at (x, y): -1 where it hands nothing on (outside its area too).
inline float paint_alpha(const std::optional<render_detail::EffectPaint>& paint, int x, int y) {
  if (!paint || !paint->area.contains(x, y)) return -1.0f;
  const float a = paint->alpha[static_cast<std::size_t>((y - paint->area.y) * paint->area.width +
                                                        (x - paint->area.x))];
  // Negative values and NaN all become -1, while 0 is kept: a pixel handed on with no strength
  // differs from one not handed on.
  return a >= 0.0f ? a : -1.0f;
}

}  // namespace kestro::test
