// Tip-image brushes against models written from their definitions: the per-dab variation
// drawn from a SplitMix64 sequence in its fixed order, and the pixels of a tip dab (turned,
// squashed, flipped and scaled tip, bilinear read, dots, textures, colour dynamics).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "paint_reference.h"
#include "tool_test_support.h"
#include "tools/brush_tip.h"

namespace kestro {
namespace {

using test::ToolDocument;

// Reference generator for the variation model, using the SplitMix64 step: next() adds one constant
// to the state and scrambles a copy of it. The state therefore depends just on the seed and the
// number of draws, which lets the test compare draw counts by comparing states.
struct TipModelRng {
  std::uint64_t state = 0;
  // The multiplication binds tighter than the xor, so seed 0 still starts from a non-zero state.
  void seed(std::uint32_t s) { state = std::uint64_t(s) * 0xbf58476d1ce4e5b9ull ^ 0x9e3779b97f4a7c15ull; }
  std::uint64_t next() {
    state += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double's significand holds, so the result lies in [0, 1)
  // and never reaches 1.
  double unit() { return double(next() >> 11) * 0x1p-53; }
  double signed_unit() { return 2.0 * unit() - 1.0; }
  // Uses one bit but spends a whole draw, so a flip advances the sequence as far as a number does.
  bool boolean() { return (next() >> 63) != 0; }
};

// What the model remembers along one stroke. The test sets the index and the directions, while
// tip_model_variation fills captured and cap when one colour serves the whole stroke. Each stroke
// needs a fresh context, or the earlier stroke's colour would carry over.
struct TipModelContext {
  int index = 0;
  double dir_x = 1, dir_y = 0, first_x = 1, first_y = 0;
  bool has_dir = false, has_first = false;
  bool captured = false;
  double cap[4] = {0, 0, 0, 0};
};

// Turns a control mode into a factor from 0 to 1. An empty result means the mode does not scale,
// and callers then keep their starting value instead of mapping it through a minimum. A fade over
// 5 steps gives 1, 0.8 and 0.6 for dabs 0 to 2, and 0 from dab 5 on.
std::optional<double> tip_model_factor(const BrushDynamics& d, int mode, int fade, const TipModelContext& c) {
  switch (mode) {
    case 1: return std::max(0.0, 1.0 - double(c.index) / std::max(fade, 1));
    case 2: return std::clamp(d.input_1, 0.0, 1.0);
    case 3: return std::clamp(d.input_2, 0.0, 1.0);
    case 4:
      if (!d.angle_input) return 1.0;
      // The second fmod brings negative angles into range: -100 becomes 260, a factor of 260 / 360
      // = 0.722.
      return std::fmod(std::fmod(*d.angle_input, 360.0) + 360.0, 360.0) / 360.0;
    case 7: return std::clamp(d.input_3, 0.0, 1.0);
    default: return std::nullopt;
  }
}

// The order of the blocks is what the test pins down: scatter, size, angle, roundness, flips,
// opacity, flow, colour, all fed from one sequence. A jitter that is off draws nothing, so moving,
// adding or dropping a single draw changes the random values that come after it.
BrushDabVariation tip_model_variation(const BrushDynamics& d, TipModelRng& rng, TipModelContext& c, int size) {
  BrushDabVariation v;
  if (d.scatter > 0) {
    double S = std::max(size, 1) * std::min(d.scatter, 10.0);
    if (auto f = tip_model_factor(d, d.scatter_control, d.scatter_fade_steps, c)) S *= *f;
    const double u1 = rng.signed_unit();
    // The first draw moves the dab across the stroke, along the direction turned by a quarter.
    // Before a direction is known the default (1, 0) applies, so the offset is purely vertical.
    v.offset_x = u1 * S * -c.dir_y, v.offset_y = u1 * S * c.dir_x;
    if (d.scatter_both_axes) {
      const double u2 = rng.signed_unit();
      v.offset_x += u2 * S * c.dir_x, v.offset_y += u2 * S * c.dir_y;
    }
  }
  // Shared by size and roundness. The control maps 0..1 onto minimum..1, and jitter can then
  // shrink the result but not below the minimum. With minimum 0.05 and a fade over 8 steps, dab 4
  // has factor 0.5 and gives 0.95 * 0.5 + 0.05 = 0.525 before jitter.
  const auto with_minimum = [&](double minimum, int control, int fade, double jitter) {
    const double m = std::clamp(minimum, 0.01, 1.0);
    double x = 1.0;
    if (auto f = tip_model_factor(d, control, fade, c)) x = (1 - m) * *f + m;
    if (jitter > 0) x = std::clamp(x * (1 - std::min(jitter, 1.0) * rng.unit()), m, 1.0);
    return x;
  };
  v.size = with_minimum(d.min_size, d.size_control, d.size_fade_steps, d.size_jitter);
  double A = 0;
  const double deg = 180.0 / std::numbers::pi;
  // Angle modes differ from the factor modes: 5 and 6 follow the stroke's first and current
  // direction, and 4 takes the angle as given, without wrapping, or the rotation input when there
  // is no angle.
  switch (d.angle_control) {
    case 1: A = tip_model_factor(d, 1, d.angle_fade_steps, c).value() * 360; break;
    case 2: A = std::clamp(d.input_1, 0.0, 1.0) * 360; break;
    case 3: A = d.rotation_input.value_or(0.0); break;
    case 4: A = d.angle_input ? *d.angle_input : d.rotation_input.value_or(0.0); break;
    case 5: A = c.has_first ? std::atan2(c.first_y, c.first_x) * deg : 0.0; break;
    case 6: A = c.has_dir ? std::atan2(c.dir_y, c.dir_x) * deg : 0.0; break;
    case 7: A = std::clamp(d.input_3, 0.0, 1.0) * 360; break;
    default: break;
  }
  // The signed draw swings both ways: a jitter of 0.5 turns the dab by up to 90 degrees either
  // side of the controlled angle.
  if (d.angle_jitter > 0) A += std::min(d.angle_jitter, 1.0) * rng.signed_unit() * 180.0;
  v.angle = A;
  v.roundness = with_minimum(d.min_roundness, d.roundness_control, d.roundness_fade_steps, d.roundness_jitter);
  if (d.flip_x_jitter) v.flip_x = rng.boolean();
  if (d.flip_y_jitter) v.flip_y = rng.boolean();
  // Unlike with_minimum, jitter here may go below the minimum, down to the fixed floor low. With
  // minimum 0.2, a finished fade and jitter 0.6, a draw of 0.9 gives 0.2 * (1 - 0.54) = 0.092.
  const auto strength = [&](double minimum, int control, int fade, double jitter, double low) {
    double y = 1, out = 1;
    if (auto f = tip_model_factor(d, control, fade, c)) {
      const double z = std::clamp(minimum, 0.0, 1.0);
      y = (1 - z) * *f + z;
      out = std::clamp(y, low, 1.0);
    }
    if (jitter > 0) {
      y *= 1 - std::min(jitter, 1.0) * rng.unit();
      out = std::clamp(y, low, 1.0);
    }
    return out;
  };
  v.opacity = strength(d.min_opacity, d.opacity_control, d.opacity_fade_steps, d.opacity_jitter, 0.03);
  v.flow = strength(d.min_flow, d.flow_control, d.flow_fade_steps, d.flow_jitter, 0.0);
  if (d.color_enabled) {
    // With one colour per stroke, later dabs reuse the captured values and draw nothing, which
    // shortens their share of the sequence.
    if (!d.color_per_dab && c.captured) {
      v.mix = c.cap[0], v.hue = c.cap[1], v.saturation = c.cap[2], v.brightness = c.cap[3];
    } else {
      double p = 0;
      // A factor of 1 means no second colour, so a fade starts at the main colour and ends at the
      // second one.
      if (auto f = tip_model_factor(d, d.fg_bg_control, d.fg_bg_fade_steps, c)) p = 1 - *f;
      // Jitter covers a share of what is left up to 1, so the mix cannot overshoot: from p = 0
      // with jitter 0.8 it stays below 0.8.
      if (d.fg_bg_jitter > 0) p += rng.unit() * (1 - p) * std::min(d.fg_bg_jitter, 1.0);
      v.mix = std::clamp(p, 0.0, 1.0);
      // Hue is in whole turns, so full jitter reaches half a turn either way, which already spans
      // the colour circle.
      if (d.hue_jitter > 0) v.hue = std::min(d.hue_jitter, 1.0) * rng.signed_unit() * 0.5;
      if (d.saturation_jitter > 0) v.saturation = std::min(d.saturation_jitter, 1.0) * rng.signed_unit();
      if (d.brightness_jitter > 0) v.brightness = std::min(d.brightness_jitter, 1.0) * rng.signed_unit();
      if (!d.color_per_dab) {
        c.captured = true;
        c.cap[0] = v.mix, c.cap[1] = v.hue, c.cap[2] = v.saturation, c.cap[3] = v.brightness;
      }
    }
  }
  return v;
}

// Runs sample_dab_variation and the model side by side over 15-dab strokes, with the same seed and
// matching contexts. Both generators live for the whole stroke, so one draw out of place also
// shows up in later dabs.
TEST(TipBrushValues, DabVariationsMatchTheDrawOrderModel) {
  std::vector<BrushDynamics> cases(4);
  {
    BrushDynamics& d = cases[0];  // every jitter
    d.scatter = 2, d.scatter_both_axes = true, d.size_jitter = 0.7, d.min_size = 0.2;
    d.angle_jitter = 0.5, d.angle_control = 6, d.roundness_jitter = 0.4, d.min_roundness = 0.3;
    d.flip_x_jitter = d.flip_y_jitter = true, d.opacity_jitter = 0.6, d.opacity_control = 1;
    d.opacity_fade_steps = 10, d.min_opacity = 0.2, d.flow_jitter = 0.5;
    d.color_enabled = true, d.fg_bg_jitter = 0.8, d.hue_jitter = 0.3, d.saturation_jitter = 0.5;
    d.brightness_jitter = 0.4, d.rng_seed = 77;
  }
  {
    // The angle of -100 is used twice: angle control 4 keeps it as it is, while flow control 4
    // wraps it to 0.722 and, with the minimum of 0.1, gives a flow of 0.75. The hue jitter of 1.5
    // checks the cap at 1.
    BrushDynamics& d = cases[1];  // every control input
    d.size_control = 2, d.input_1 = 0.4, d.roundness_control = 3, d.input_2 = 0.7, d.angle_control = 4;
    d.angle_input = -100.0, d.scatter = 1, d.scatter_control = 7, d.input_3 = 0.5, d.color_enabled = true;
    d.fg_bg_control = 1, d.fg_bg_fade_steps = 5, d.color_per_dab = false, d.hue_jitter = 1.5;
    d.flow_control = 4, d.min_flow = 0.1, d.rng_seed = 5;
  }
  {
    // The fades last 12, 8 and 6 steps, fewer than the 15 dabs, so the stroke also covers dabs
    // after each has run out.
    BrushDynamics& d = cases[2];  // fades with jitter
    d.angle_control = 1, d.angle_fade_steps = 12, d.angle_jitter = 0.2, d.size_control = 1;
    d.size_fade_steps = 8, d.min_size = 0.05, d.size_jitter = 0.3, d.flow_control = 1, d.flow_fade_steps = 6;
    d.opacity_control = 7, d.input_3 = 0.6, d.rng_seed = 0xfeedbeef;
  }
  {
    // Angle control 5 must ignore the rotation input of 33, which the model reads for controls 3
    // and 4.
    BrushDynamics& d = cases[3];  // first direction and rotation input
    d.angle_control = 5, d.scatter = 0.5, d.roundness_control = 1, d.roundness_fade_steps = 4;
    d.rotation_input = 33.0, d.flip_y_jitter = true, d.saturation_jitter = 0.9, d.color_enabled = true;
    d.rng_seed = 1;
  }
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const BrushDynamics& d = cases[k];
    BrushDynamicsRng rng;
    rng.seed(d.rng_seed);
    TipModelRng model_rng;
    model_rng.seed(d.rng_seed);
    BrushDynamicsStrokeContext context;
    TipModelContext model;
    for (int i = 0; i < 15; ++i) {
      const double a = 0.4 * i - 1.0;
      context.dab_index = model.index = i;
      // Dab 0 has no direction yet, so angle control 6 must give 0 there and scatter must fall
      // back to the default axis.
      if (i > 0) {
        context.has_direction = model.has_dir = true;
        context.direction_x = model.dir_x = std::cos(a);
        context.direction_y = model.dir_y = std::sin(a);
      }
      // The first direction arrives at dab 2 and then stays fixed, so angle control 5 gives 0 for
      // two dabs and atan2(0.8, -0.6), about 126.9 degrees, afterwards.
      if (i == 2) {
        context.has_first_direction = model.has_first = true;
        context.first_direction_x = model.first_x = -0.6;
        context.first_direction_y = model.first_y = 0.8;
      }
      const BrushDabVariation got = sample_dab_variation(d, rng, context, 24);
      const BrushDabVariation want = tip_model_variation(d, model_rng, model, 24);
      SCOPED_TRACE(i);
      for (const auto& [g, w] : {std::pair{got.size, want.size}, {got.angle, want.angle},
                                 {got.roundness, want.roundness}, {got.offset_x, want.offset_x},
                                 {got.offset_y, want.offset_y}, {got.opacity, want.opacity},
                                 {got.flow, want.flow}, {got.mix, want.mix}, {got.hue, want.hue},
                                 {got.saturation, want.saturation}, {got.brightness, want.brightness}}) {
        EXPECT_NEAR(g, w, 1e-9);
      }
      EXPECT_EQ(got.flip_x, want.flip_x);
      EXPECT_EQ(got.flip_y, want.flip_y);
    }
    // Catches draws whose result is thrown away, which the compared values of the last dab would
    // not reveal.
    EXPECT_EQ(rng.state, model_rng.state);  // the same number of draws
  }
}

// The dab colour of colour dynamics: mixed towards the second colour, then shifted in hue,
// saturation (pushed by purity) and value.
EditColor tip_model_colour(EditColor c, EditColor s, const BrushDabVariation& v, double purity) {
  const double m = std::clamp(v.mix, 0.0, 1.0);
  const double r = (c.r + (s.r - c.r) * m) / 255, g = (c.g + (s.g - c.g) * m) / 255, b = (c.b + (s.b - c.b) * m) / 255;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double h = 0;
  // A grey has no hue; it keeps 0, which also avoids dividing by zero.
  if (d > 1e-12) {
    // Adding 6 before fmod keeps reds that lean to blue positive: (230, 40, 90) gives -0.263,
    // which becomes 5.737.
    if (mx == r) h = std::fmod((g - b) / d + 6.0, 6.0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  double sat = mx <= 1e-12 ? 0.0 : d / mx;
  h = h + v.hue + 1;
  // Dropping the whole part makes hue circular: 0.956 shifted by 0.12 ends at 0.076.
  h -= std::floor(h);
  sat = std::clamp(sat + v.saturation, 0.0, 1.0);
  const double q = std::clamp(purity, -1.0, 1.0);
  // Positive purity closes part of the gap to full saturation, and negative purity scales towards
  // grey. The pixel test's mixed colour (167, 88, 81) has saturation 0.515; the shift of -0.2
  // leaves 0.315, and purity 0.35 lifts that to 0.555.
  sat = q >= 0 ? sat + (1 - sat) * q : sat * (1 + q);
  const double val = std::clamp(mx + v.brightness, 0.0, 1.0);
  const double f6 = 6 * h;
  const int sector = int(std::floor(f6)) % 6;
  const double f = f6 - std::floor(f6);
  const double P = val * (1 - sat), Q = val * (1 - f * sat), T = val * (1 - (1 - f) * sat);
  // One row for each sixth of the colour circle, starting at red.
  const double rgb[6][3] = {{val, T, P}, {Q, val, P}, {P, val, T}, {P, Q, val}, {T, P, val}, {val, P, Q}};
  const auto byte = [](double x) { return std::uint8_t(test::reference_byte(255 * x)); };
  // Alpha takes part in the mix but not in the colour shifts: 220 and 120 at 0.3 give 190.
  return {byte(rgb[sector][0]), byte(rgb[sector][1]), byte(rgb[sector][2]),
          std::uint8_t(test::reference_byte(c.a + (s.a - c.a) * m))};
}

// Returns the factor by which the texture scales a pixel's coverage, from 1 - depth to 1. It
// depends on the document pixel and not on the dab, so overlapping dabs see the same pattern.
double tip_model_texture(const BrushDynamics& d, int column, int row) {
  const double k = std::clamp(d.texture_scale, 0.01, 10.0);
  const auto hash = [&](double cell) {
    std::uint32_t h = std::uint32_t(std::int64_t(std::floor(row / cell))) * 0xd8163841u ^
                      std::uint32_t(std::int64_t(std::floor(column / cell))) * 0x8da6b343u ^ d.texture_seed;
    h ^= h >> 15;
    h *= 0x7feb352du;
    h ^= h >> 13;
    return h;
  };
  double value = 1;
  if (d.texture_kind == 0) value = (hash(std::max(3 * k, 1.0)) & 0xffff) / 65535.0;
  if (d.texture_kind == 1) {
    // At scale 1.3 the period is lround(7.8) = 8 and w is 2, so remainders 0 to 2 form lines three
    // pixels wide.
    long n = std::lround(6 * k);
    if (n < 3) n = 2;
    const long w = std::max(n / 4, 1L);
    value = (((column % n) + n) % n <= w || ((row % n) + n) % n <= w) ? 0.95 : 0.28;
  }
  // The mask leaves 128 even values, of which 41 lie below 82, so about a third of the cells are
  // dark.
  if (d.texture_kind == 2) value = (hash(std::max(2 * k, 1.0)) & 0xfe) < 82 ? 0.18 : 1.0;
  if (d.texture_invert) value = 1 - value;
  // At depth 0.6 a grid gap of 0.28 still lets 1 - 0.72 * 0.6 = 0.568 of the coverage through.
  return 1 - (1 - value) * std::min(d.texture_depth, 1.0);
}

// Paints one dab per case on a busy backdrop, then computes the expected pixels by mapping each
// document pixel back into the tip.
TEST(TipBrushValues, TipDabPixelsMatchTheModel) {
  BrushTipImage tip;
  tip.width = 9, tip.height = 7, tip.origin_x = 4.2, tip.origin_y = 3.1;
  for (int j = 0; j < 7; ++j) {
    // The ramp rises faster across than down, so a swapped axis or a wrong flip changes the
    // pixels. The origin is likewise off the image centre.
    for (int i = 0; i < 9; ++i) tip.alpha.push_back(std::uint8_t(std::min(255, 30 * i + 12 * j + (i * j) % 5)));
  }
  struct Case {
    const char* name;
    TipDabTransform t;
    float coverage;
    bool dots, colour;
    int texture;  // -1 none
  };
  const double c25 = std::cos(0.4363323129985824), s25 = std::sin(0.4363323129985824);
  const Case cases[] = {
      {"turned, squashed, flipped", {c25, s25, 1.6, 0.7, -1, 1}, 1.0f, false, false, -1},
      {"flipped upright, enlarged", {c25, -s25, 1.0, 0.4, 1, -1}, 0.8f, false, false, -1},
      {"dots", {1, 0, 1.2, 0.5, 1, 1}, 1.0f, true, false, -1},
      {"value-noise texture", {c25, s25, 1.0, 0.6, 1, 1}, 1.0f, false, false, 0},
      {"grid texture", {1, 0, 1.0, 0.45, 1, 1}, 1.0f, false, false, 1},
      {"sparse dark cells", {1, 0, 1.0, 0.45, 1, 1}, 1.0f, false, false, 2},
      {"colour dynamics", {c25, s25, 1.3, 0.6, 1, 1}, 0.9f, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 48, h = 40;
    ToolDocument doc(w, h, PixelFormat::rgba8(), {0, 0, 0, 0});
    const std::vector<std::uint8_t> busy = test::reference_busy_rgba(w, h);
    std::memcpy(doc.document.find_layer(doc.id)->pixels().data().data(), busy.data(), busy.size());
    EditOptions options;
    options.tip = &tip;
    // The dot model below repeats this size as a literal 14, so the two must change together.
    options.size = 14;
    options.color = {230, 40, 90, 220};
    options.secondary_color = {20, 200, 60, 120};
    BrushDynamics& d = options.dynamics;
    d.dots_enabled = c.dots, d.dot_size = 0.3, d.dot_spacing = 1.4, d.dot_hardness = 0.4;
    if (c.texture >= 0) {
      d.texture_enabled = true, d.texture_kind = std::uint8_t(c.texture), d.texture_depth = 0.6;
      d.texture_scale = 1.3, d.texture_invert = c.texture == 2;
    }
    d.color_enabled = c.colour, d.purity = 0.35;
    BrushDabVariation variation;
    // The variation and the purity are set in all the cases, but the plain colour is expected
    // unless colour dynamics is on.
    variation.mix = 0.3, variation.hue = 0.12, variation.saturation = -0.2, variation.brightness = 0.1;
    const double x = 22.3, y = 19.6;
    paint_tip_dab(doc.document, doc.id, x, y, options, false, c.t, c.coverage, &variation);

    const EditColor colour = c.colour ? tip_model_colour(options.color, options.secondary_color, variation, d.purity)
                                      : options.color;
    // Half the drawn size, then the upright box around the turned tip. The box is centred on the
    // dab and not on the tip's origin, and pixels outside it must keep the backdrop.
    const double hw = tip.width / 2.0 / c.t.inverse_scale, hh = tip.height / 2.0 / (c.t.inverse_scale * c.t.aspect);
    const double ex = std::fabs(c.t.cos) * hw + std::fabs(c.t.sin) * hh;
    const double ey = std::fabs(c.t.sin) * hw + std::fabs(c.t.cos) * hh;
    const int left = int(std::floor(x - ex)) - 1, top = int(std::floor(y - ey)) - 1;
    const int right = int(std::ceil(x + ex)) + 1, bottom = int(std::ceil(y + ey)) + 1;
    std::vector<std::uint8_t> expected = busy;
    for (int row = std::max(top, 0); row <= std::min(bottom, h - 1); ++row) {
      for (int column = std::max(left, 0); column <= std::min(right, w - 1); ++column) {
        const double dx = column - x, dy = row - y;
        // Undoes the transform: turns the offset back by the tip's angle, then scales and flips it
        // into tip pixels. An inverse_scale below 1 therefore enlarges the tip, and an aspect
        // above 1 flattens it.
        const double u = (c.t.cos * dx + c.t.sin * dy) * c.t.inverse_scale * c.t.flip_x;
        const double v = (c.t.cos * dy - c.t.sin * dx) * c.t.aspect * c.t.inverse_scale * c.t.flip_y;
        // Tip pixel centres lie at half positions. A zero offset gives (3.7, 2.6), which blends
        // columns 3 and 4 with weights 0.3 and 0.7, and rows 2 and 3 with 0.4 and 0.6.
        const double ix = tip.origin_x + u - 0.5, iy = tip.origin_y + v - 0.5;
        const int i = int(std::floor(ix)), j = int(std::floor(iy));
        // Index -1 is let through because its neighbour 0 still contributes; reads outside the tip
        // count as 0, which softens the border.
        if (i < -1 || i >= tip.width || j < -1 || j >= tip.height) continue;
        const auto at = [&](int p, int q) {
          return p < 0 || q < 0 || p >= tip.width || q >= tip.height ? 0.0 : double(tip.alpha[std::size_t(q) * tip.width + p]);
        };
        const double fx = ix - i, fy = iy - j;
        double a = ((at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) +
                    (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy) / 255.0;
        if (a <= 0) continue;
        if (c.dots) {
          const double D = std::max(std::clamp(d.dot_size, 0.05, 4.0) * 14, 1.0);
          const double P = std::max(std::clamp(d.dot_spacing, 0.1, 10.0) * D, 1.0);
          // Dots sit at the centres of square cells in tip space, so they turn with the tip. Here
          // D = 4.2, P = 5.88, R = 2.1 and H = 0.84, and a distance of 1.47 gives half coverage.
          const double r = std::hypot(u - (std::floor(u / P) + 0.5) * P, v - (std::floor(v / P) + 0.5) * P);
          const double R = D / 2, H = std::clamp(d.dot_hardness, 0.0, 1.0) * R;
          a *= r <= H ? 1.0 : r >= R ? 0.0 : 1 - (r - H) / std::max(R - H, 0.001);
        }
        if (c.texture >= 0) a *= tip_model_texture(d, column, row);
        if (a <= 0) continue;
        test::reference_paint(&expected[(std::size_t(row) * w + column) * 4], colour, double(float(a * c.coverage)));
      }
    }
    int wrong = 0;
    for (int row = 0; row < h; ++row) {
      for (int column = 0; column < w; ++column) {
        const std::uint8_t* want = &expected[(std::size_t(row) * w + column) * 4];
        const EditColor got = doc.at(column, row);
        const int diff = std::max({std::abs(got.r - want[0]), std::abs(got.g - want[1]),
                                   std::abs(got.b - want[2]), std::abs(got.a - want[3])});
        // Allows a rounding difference of 1 per channel. Each worse pixel is counted, but just the
        // first four are printed.
        if (diff > 1 && ++wrong <= 4) ADD_FAILURE() << "pixel " << column << "," << row;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace kestro
