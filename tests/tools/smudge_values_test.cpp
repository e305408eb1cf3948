// The pixels of smudge strokes against a step-by-step model of the carried sample: deposit
// with the strength, then pick up what lies under the dab with 1 - strength.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "paint_reference.h"
#include "tool_test_support.h"
#include "tools/smudge_brush.h"

namespace kestro {
namespace {

using test::ToolDocument;

constexpr int kSmudgeW = 50;
constexpr int kSmudgeH = 42;

// Plays the stroke on a private copy of the image. sample holds the paint being carried, as a
// square of sample_size pixels a side centred on the dab, and outlives a segment, so that a stroke
// of several segments goes on with the same paint. A sample_size of 0 means nothing has been
// picked up yet.
struct SmudgeModel {
  std::vector<std::uint8_t> image = test::reference_busy_rgba(kSmudgeW, kSmudgeH);
  std::vector<std::uint8_t> sample;
  int sample_size = 0;

  std::uint8_t* px(int x, int y) { return &image[(std::size_t(y) * kSmudgeW + x) * 4]; }
  void capture(int cx, int cy, int r) {
    sample_size = 2 * r + 1;
    // Parts of the square beyond the canvas stay zero, that is transparent black.
    sample.assign(std::size_t(sample_size) * sample_size * 4, 0);
    for (int j = 0; j < sample_size; ++j) {
      for (int i = 0; i < sample_size; ++i) {
        const int x = cx + i - r, y = cy + j - r;
        if (x < 0 || y < 0 || x >= kSmudgeW || y >= kSmudgeH) continue;
        std::memcpy(&sample[(std::size_t(j) * sample_size + i) * 4], px(x, y), 4);
      }
    }
  }
  // Takes the squared distance, so the disc test stays in integers. The feather F is softness
  // percent of the radius, at least one pixel. Size 11 with softness 60 has r = 5, F = 3 and I =
  // 2: up to distance 2 the result is 1, at 3 it is 1 - smootherstep(1/3), about 0.79, and at 5 it
  // is 0.
  static double falloff(int d2, int r, int size, int softness) {
    if (size <= 1) return d2 == 0 ? 1.0 : 0.0;
    if (d2 > r * r) return 0.0;
    if (softness < 1) return 1.0;
    const double F = std::max(r * std::min(softness, 100) / 100.0, 1.0);
    const double I = std::max(r - F, 0.0);
    const double d = std::sqrt(double(d2));
    if (d <= I) return 1.0;
    return 1.0 - test::reference_smootherstep(std::clamp((d - I) / F, 0.0, 1.0));
  }
  void segment(int x0, int y0, int x1, int y1, int size, int softness, int alpha) {
    const int r = std::max(size, 1) / 2;
    // A segment without length just picks up paint; it deposits nothing.
    if (x0 == x1 && y0 == y1) {
      capture(x1, y1, r);
      return;
    }
    const double k = std::max(alpha, 1) / 255.0;
    const double q = std::clamp(1.0 - k, 0.0, 1.0);
    // Capturing at the start happens for the first segment or after a change of brush size. Later
    // segments keep the carried paint.
    if (sample_size != 2 * r + 1) capture(x0, y0, r);
    const double length = std::hypot(x1 - x0, y1 - y0);
    // The spacing is at most a fifth of the radius, or one pixel if that is more. Size 13 has r =
    // 6 and a step of 1.2, so the 38.5 pixels from (44, 30) to (6, 24) take 33 dabs.
    const int m = std::max(int(std::ceil(length / std::max(0.2 * r, 1.0))), 1);
    long px_prev = 0, py_prev = 0;
    for (int s = 1; s <= m; ++s) {
      const long cx = std::lround(x0 + double(x1 - x0) * s / m);
      const long cy = std::lround(y0 + double(y1 - y0) * s / m);
      // Rounding can put two successive dabs on the same pixel; a second one there would blend
      // twice and strengthen the stroke.
      if (s > 1 && cx == px_prev && cy == py_prev) continue;
      px_prev = cx, py_prev = cy;
      const int left = std::max<int>(int(cx) - r, std::max(std::min(x0, x1) - r, 0));
      const int right = std::min<int>(int(cx) + r, std::min(std::max(x0, x1) + r, kSmudgeW - 1));
      const int top = std::max<int>(int(cy) - r, std::max(std::min(y0, y1) - r, 0));
      const int bottom = std::min<int>(int(cy) + r, std::min(std::max(y0, y1) + r, kSmudgeH - 1));
      // Turns canvas coordinates into a sample position relative to the current dab, so (cx, cy)
      // is the sample's middle. The point must lie within r of the centre in both directions,
      // which the loop limits ensure.
      const auto sample_at = [&](int x, int y) {
        return &sample[(std::size_t(y - cy + r) * sample_size + std::size_t(x - cx + r)) * 4];
      };
      // The whole dab is deposited before pickup starts, because pickup must read the pixels as
      // this deposit left them.
      for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
          const double b = falloff(int((x - cx) * (x - cx) + (y - cy) * (y - cy)), r, size, softness);
          if (b <= 0) continue;
          const double u = std::clamp(b * k, 0.0, 1.0);
          for (int i = 0; i < 4; ++i) {
            px(x, y)[i] = std::uint8_t(test::reference_byte(sample_at(x, y)[i] * u + px(x, y)[i] * (1 - u)));
          }
        }
      }
      // At full strength q is 0 and the sample stays as first captured.
      if (q <= 0) continue;
      for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
          const double b = falloff(int((x - cx) * (x - cx) + (y - cy) * (y - cy)), r, size, softness);
          if (b <= 0) continue;
          const double p = std::clamp(b * q, 0.0, 1.0);
          std::uint8_t* s_px = sample_at(x, y);
          for (int i = 0; i < 4; ++i) s_px[i] = std::uint8_t(test::reference_byte(px(x, y)[i] * p + s_px[i] * (1 - p)));
        }
      }
    }
  }
};

TEST(SmudgeValues, StrokesMatchTheCarriedSampleModel) {
  struct Case {
    const char* name;
    int size, softness, alpha;
    std::vector<std::pair<int, int>> points;
  };
  const Case cases[] = {
      {"half strength, hard, left to right", 9, 0, 128, {{8, 20}, {40, 20}}},
      {"strength 0.8, soft, diagonal then back up", 11, 60, 204, {{10, 8}, {30, 30}, {42, 12}}},
      {"strength 0.3, soft, right to left", 13, 100, 77, {{44, 30}, {6, 24}}},
      {"full strength carries the first sample", 7, 30, 255, {{5, 5}, {25, 12}, {45, 36}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc(kSmudgeW, kSmudgeH, PixelFormat::rgba8(), {0, 0, 0, 0});
    SmudgeModel model;
    // Tool and model start from identical bytes. The single copy relies on the layer spanning the
    // canvas with RGBA rows stored without gaps.
    std::memcpy(doc.document.find_layer(doc.id)->pixels().data().data(), model.image.data(),
                model.image.size());
    EditOptions options;
    options.size = c.size;
    options.softness = c.softness;
    options.color = {0, 0, 0, std::uint8_t(c.alpha)};
    SmudgeState state;
    for (std::size_t i = 1; i < c.points.size(); ++i) {
      const auto [x0, y0] = c.points[i - 1];
      const auto [x1, y1] = c.points[i];
      smudge_brush_segment(doc.document, doc.id, x0, y0, x1, y1, options, state);
      model.segment(x0, y0, x1, y1, c.size, c.softness, c.alpha);
    }
    int wrong = 0, exact = 0;
    for (int y = 0; y < kSmudgeH; ++y) {
      for (int x = 0; x < kSmudgeW; ++x) {
        const EditColor got = doc.at(x, y);
        const std::uint8_t* want = model.px(x, y);
        const int diff = std::max({std::abs(got.r - want[0]), std::abs(got.g - want[1]),
                                   std::abs(got.b - want[2]), std::abs(got.a - want[3])});
        exact += diff == 0;
        // wrong counts each pixel off by more than one, while the message is limited to the first
        // five.
        if (diff > 1 && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(got.r) << " " << int(got.g) << " "
                        << int(got.b) << " " << int(got.a) << " expected " << int(want[0]) << " "
                        << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // Single-precision rounding may land one step away on a few pixels, not on many.
    EXPECT_GE(exact, kSmudgeW * kSmudgeH * 98 / 100);
  }
}

// A worked case: one dab of a 1-pixel brush at half strength. Deposit: the pixel becomes the
// mean of itself and the sample; pickup: the sample moves half-way to the new pixel.
TEST(SmudgeValues, OnePixelBrushWorkedNumbers) {
  ToolDocument doc(4, 1, PixelFormat::rgba8(), {0, 0, 0, 255});
  std::uint8_t* p = doc.document.find_layer(doc.id)->pixels().data().data();
  const std::uint8_t row[16] = {200, 100, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  std::memcpy(p, row, 16);
  EditOptions options;
  options.size = 1;
  options.color = {0, 0, 0, 128};  // k = 128 / 255, pickup 127 / 255
  smudge_brush_segment(doc.document, doc.id, 0, 0, 3, 0, options);
  const double k = 128.0 / 255.0, q = 1.0 - k;
  double s = 200.0;  // red of the carried sample
  std::vector<int> expected;
  double pixel = 0.0;
  // k is about 0.502. Pixel 1 gets 200 * k = 100 over black, then the sample becomes 100 * 0.498 +
  // 200 * 0.502 = 150; pixel 2 gets 75 and leaves 113; pixel 3 gets 57. Rounding after each step
  // is part of the result, as bytes are what is carried.
  for (int x = 1; x <= 3; ++x) {
    pixel = double(test::reference_byte(s * k + 0.0 * (1 - k)));
    s = double(test::reference_byte(pixel * q + s * (1 - q)));
    expected.push_back(int(pixel));
  }
  EXPECT_EQ(expected, (std::vector<int>{100, 75, 57}));  // sample red 200, 150, 113
  EXPECT_EQ(doc.at(1, 0).r, 100);
  EXPECT_EQ(doc.at(2, 0).r, 75);
  EXPECT_EQ(doc.at(3, 0).r, 57);
}

}  // namespace
}  // namespace kestro
