// The mixer brush's reservoir and dab colour.
#include "tools/mixer_brush.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kestro {
namespace {

using Anchors = std::array<std::pair<double, double>, 5>;
// Inputs must ascend, because response stops at the first anchor that is not below the input. This
// table starts at 0.1, so wetness 1 to 10 all give 0.34.
constexpr Anchors kMixerWetRatioAnchors = {{{0.1, 0.34}, {0.25, 0.41}, {0.5, 0.47}, {0.75, 0.54}, {1.0, 0.6}}};
constexpr Anchors kMixerMixRatioAnchors = {{{0.0, 0.0}, {0.25, 0.35}, {0.5, 0.47}, {0.75, 0.69}, {1.0, 0.97}}};

// Linear between anchors, the end ratios outside them.
double response(const Anchors& anchors, double input) {
  if (input <= anchors.front().first) return anchors.front().second;
  for (std::size_t i = 1; i < anchors.size(); ++i) {
    if (input <= anchors[i].first) {
      const auto [x0, y0] = anchors[i - 1];
      const auto [x1, y1] = anchors[i];
      return y0 + (y1 - y0) * (input - x0) / (x1 - x0);
    }
  }
  return anchors.back().second;
}

// Weights colour by alpha so that transparent paint adds no colour when blended: (255, 0, 0) at
// alpha 128 becomes 128, 0, 0, 128.
std::array<double, 4> premultiplied(EditColor c) {
  const double a = c.a;
  return {c.r * a / 255.0, c.g * a / 255.0, c.b * a / 255.0, a};
}

std::uint8_t byte_of(double v) { return std::uint8_t(std::clamp<long>(std::lroundf(float(v)), 0, 255)); }

}  // namespace

void begin_mixer_brush_stroke(MixerBrushState& state) {
  state = MixerBrushState{};
  state.started = true;
}

// Calls must follow stroke order with one state, since each step is measured from the previous
// call's position. The reservoir moves before it is mixed, so a dab already sees its own pick-up.
EditColor mixer_brush_dab_color(MixerBrushState& state, double x, double y, int size,
                                EditColor brush_color, EditColor picked_color, int wet, int load,
                                int mix) {
  double step = 0.0;
  if (!state.started) {
    begin_mixer_brush_stroke(state);
  } else if (state.has_last_position) {
    step = std::hypot(x - state.last_x, y - state.last_y);
    // A non-finite position moves nothing rather than poisoning the stroke.
    if (!std::isfinite(step)) step = 0.0;
    state.travelled += step;
  }
  state.has_last_position = true;
  state.last_x = x;
  state.last_y = y;

  const double w = std::clamp(wet, 0, 100) / 100.0;
  const double v = std::max(size, 1);
  const std::array<double, 4> picked = premultiplied(picked_color);
  if (!state.has_reservoir) {
    std::copy(picked.begin(), picked.end(), state.reservoir);
    state.has_reservoir = true;
  } else {
    // Exponential approach over a length that grows with wetness and size. Wet 50 and size 20 give
    // 26.5 pixels, and a step that long covers about 63% of the gap. A zero step leaves the
    // reservoir as it was.
    const double f = 1.0 - std::exp(-step / std::max(1e-6, (2.35 * w + 0.15) * v));
    for (int i = 0; i < 4; ++i) state.reservoir[i] += (picked[i] - state.reservoir[i]) * f;
  }
  double m = 0.0;
  if (w > 0.0) {
    const double t = response(kMixerWetRatioAnchors, w);
    const double o = response(kMixerMixRatioAnchors, std::clamp(mix, 0, 100) / 100.0);
    // Both tables give 0.47 at their middle, so wet 50 and mix 50 yield 0.47. The largest product,
    // 0.6 * 0.97 / 0.47, is about 1.24 and needs the clamp.
    m = std::clamp(t * o / 0.47, 0.0, 1.0);
  }
  const std::array<double, 4> brush = premultiplied(brush_color);
  std::array<double, 4> result{};
  for (int i = 0; i < 4; ++i) result[i] = brush[i] + (state.reservoir[i] - brush[i]) * m;
  if (w <= 0.0) {
    const double f = std::clamp(load, 1, 100) / 100.0;
    if (f < 0.995) {
      // Size 10 and load 50 last 186 pixels, with half the paint left at 93. Scaling all four
      // premultiplied channels fades alpha and keeps the hue.
      const double left = std::clamp(1.0 - state.travelled / ((24.0 * f + 6.6) * v), 0.0, 1.0);
      for (double& channel : result) channel *= left;
    }
  }
  // Returns before the division below can meet a zero alpha.
  if (result[3] <= 0.5) return {brush_color.r, brush_color.g, brush_color.b, 0};
  return {byte_of(result[0] * 255.0 / result[3]), byte_of(result[1] * 255.0 / result[3]),
          byte_of(result[2] * 255.0 / result[3]), byte_of(result[3])};
}

}  // namespace kestro
