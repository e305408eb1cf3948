// The mixer brush's dab colours along whole strokes against a model of its reservoir,
// response tables and dry-brush fade written from their definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/mixer_brush.h"

namespace kestro {
namespace {

// Linear between anchors, the first anchor's ratio below it and the last's above it.
double mixer_model_response(const std::vector<std::pair<double, double>>& anchors, double x) {
  // Wetness 5 lands here and gets 0.34. Returning early also keeps anchors[i - 1] valid in the
  // loop.
  if (x <= anchors.front().first) return anchors.front().second;
  for (std::size_t i = 1; i < anchors.size(); ++i) {
    // The first anchor at or beyond x closes the segment, so anchors must ascend with no equal
    // positions, which would divide by zero. Wetness 0.6 gives 0.47 + 0.07 x 0.1 / 0.25 = 0.498.
    if (x <= anchors[i].first) {
      const auto [x0, y0] = anchors[i - 1];
      const auto [x1, y1] = anchors[i];
      return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
  }
  return anchors.back().second;
}

// The state of one stroke. Nothing resets it, so each stroke needs a new model.
struct MixerModel {
  bool has_reservoir = false;
  double reservoir[4] = {0, 0, 0, 0};
  bool has_last = false;
  double last_x = 0, last_y = 0, travelled = 0;

  // Call once per dab in stroke order: even a dry dab moves the last position, the distance and
  // the reservoir.
  EditColor dab(double x, double y, int size, EditColor brush, EditColor picked, int wet, int load, int mix) {
    double step = 0;
    if (has_last) {
      step = std::hypot(x - last_x, y - last_y);
      travelled += step;
    }
    has_last = true, last_x = x, last_y = y;
    const double w = std::clamp(wet, 0, 100) / 100.0;
    const double v = std::max(size, 1);
    // Premultiplied by alpha, so a faint pickup weighs little: 200 at alpha 40 counts as 31.4.
    const double p[4] = {picked.r * picked.a / 255.0, picked.g * picked.a / 255.0, picked.b * picked.a / 255.0,
                         double(picked.a)};
    if (!has_reservoir) {
      std::copy(p, p + 4, reservoir);
      has_reservoir = true;
    } else {
      // The new pickup's share grows with the step. At wetness 60 and size 25 the length is (1.41
      // + 0.15) x 25 = 39 pixels, so a 39 pixel step takes in about 63 percent and a step of 0
      // nothing.
      const double f = 1.0 - std::exp(-step / std::max(1e-6, (2.35 * w + 0.15) * v));
      for (int i = 0; i < 4; ++i) reservoir[i] += (p[i] - reservoir[i]) * f;
    }
    double m = 0;
    if (w > 0) {
      const double t = mixer_model_response({{0.1, 0.34}, {0.25, 0.41}, {0.5, 0.47}, {0.75, 0.54}, {1.0, 0.6}}, w);
      const double mx = std::clamp(mix, 0, 100) / 100.0;
      const double o = mx <= 0 ? 0.0 : mixer_model_response({{0, 0}, {0.25, 0.35}, {0.5, 0.47}, {0.75, 0.69}, {1.0, 0.97}}, mx);
      // Dividing by 0.47 lets mix 50 pass the wetness ratio unchanged. Full wetness and mix give
      // 0.6 x 0.97 / 0.47 = 1.24, hence the clamp.
      m = std::clamp(t * o / 0.47, 0.0, 1.0);
    }
    const double b[4] = {brush.r * brush.a / 255.0, brush.g * brush.a / 255.0, brush.b * brush.a / 255.0,
                         double(brush.a)};
    double out[4];
    for (int i = 0; i < 4; ++i) out[i] = b[i] + (reservoir[i] - b[i]) * m;
    if (w <= 0) {
      const double f = std::clamp(load, 1, 100) / 100.0;
      // Of the whole-number loads only 100 gets past this test and never runs out. Load 30 at size
      // 10 lasts (7.2 + 6.6) x 10 = 138 pixels.
      if (f < 0.995) {
        const double left = std::clamp(1.0 - travelled / ((24 * f + 6.6) * v), 0.0, 1.0);
        // All four premultiplied values shrink together, so the paint turns transparent without
        // changing its colour.
        for (double& c : out) c *= left;
      }
    }
    // Leaves before the division by alpha below, with the brush's own colour at alpha 0.
    if (out[3] <= 0.5) return {brush.r, brush.g, brush.b, 0};
    const auto byte = [](double c) { return std::uint8_t(std::clamp(std::lround(c), 0L, 255L)); };
    return {byte(out[0] * 255 / out[3]), byte(out[1] * 255 / out[3]), byte(out[2] * 255 / out[3]), byte(out[3])};
  }
};

TEST(MixerValues, StrokesMatchTheReservoirModel) {
  struct Case {
    const char* name;
    int wet, load, mix, size;
  };
  const Case cases[] = {{"wet 20, mix 30", 20, 100, 30, 12}, {"wet 60, mix 80", 60, 100, 80, 25},
                        {"wet 90, mix 15", 90, 100, 15, 8},  {"wet 5, mix 100", 5, 100, 100, 40},
                        {"wet 40, mix 62", 40, 100, 62, 17}, {"dry, load 30", 0, 30, 50, 10},
                        {"dry, load 70", 0, 70, 0, 6}};
  const EditColor brush{200, 30, 90, 230};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixerBrushState state;
    begin_mixer_brush_stroke(state);
    MixerModel model;
    for (int i = 0; i < 24; ++i) {
      // Steps of uneven length vary the reservoir's blend, and every fifth pickup is faint at
      // alpha 40.
      const double x = 3.0 * i + 0.5 * (i % 3), y = 2.0 * std::sin(i * 0.7) * i;
      const EditColor picked{std::uint8_t(20 + 9 * i), std::uint8_t(240 - 7 * i), std::uint8_t((i * 53) % 256),
                             std::uint8_t(i % 5 == 4 ? 40 : 255)};
      const EditColor got = mixer_brush_dab_color(state, x, y, c.size, brush, picked, c.wet, c.load, c.mix);
      const EditColor want = model.dab(x, y, c.size, brush, picked, c.wet, c.load, c.mix);
      ASSERT_EQ(got, want) << "dab " << i;
    }
  }
}

}  // namespace
}  // namespace kestro
