// The pixels of feathered fills, flood fills and clears against a model written from their
// definition: a chamfer distance to the nearest rejected pixel (1 straight, sqrt 2 diagonal)
// turned into a weight by the smootherstep over the feather radius. The selections and
// regions have slanted and curved edges, so the diagonal steps decide most edge weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "busy_tool_document.h"
#include "paint_reference.h"
#include "tool_test_support.h"
#include "tools/fills.h"
#include "tools/flood_fill.h"
#include "tools/palette_lut.h"

namespace kestro {
namespace {

using test::ToolDocument;

constexpr int kFillW = 48;
constexpr int kFillH = 40;

// Weights over `grid`: 0 outside `inside`, else smootherstep(min(d / F, 1)) with d the
// two-pass chamfer distance to the nearest pixel outside.
std::vector<double> fill_model_feather(const std::function<bool(int, int)>& inside, Rect grid, double F) {
  const double big = 1e9;
  const double diagonal = std::sqrt(2.0);
  std::vector<double> d(std::size_t(grid.width) * grid.height);
  const auto at = [&](int c, int r) -> double& { return d[std::size_t(r) * grid.width + c]; };
  for (int r = 0; r < grid.height; ++r) {
    for (int c = 0; c < grid.width; ++c) at(c, r) = inside(grid.x + c, grid.y + r) ? big : 0.0;
  }
  for (int r = 0; r < grid.height; ++r) {
    for (int c = 0; c < grid.width; ++c) {
      double& v = at(c, r);
      if (v == 0.0) continue;
      if (c > 0) v = std::min(v, at(c - 1, r) + 1.0);
      if (r > 0) {
        v = std::min(v, at(c, r - 1) + 1.0);
        if (c > 0) v = std::min(v, at(c - 1, r - 1) + diagonal);
        if (c + 1 < grid.width) v = std::min(v, at(c + 1, r - 1) + diagonal);
      }
    }
  }
  for (int r = grid.height - 1; r >= 0; --r) {
    for (int c = grid.width - 1; c >= 0; --c) {
      double& v = at(c, r);
      if (v == 0.0) continue;
      if (c + 1 < grid.width) v = std::min(v, at(c + 1, r) + 1.0);
      if (r + 1 < grid.height) {
        v = std::min(v, at(c, r + 1) + 1.0);
        if (c + 1 < grid.width) v = std::min(v, at(c + 1, r + 1) + diagonal);
        if (c > 0) v = std::min(v, at(c - 1, r + 1) + diagonal);
      }
    }
  }
  for (double& v : d) v = test::reference_smootherstep(std::clamp(v / F, 0.0, 1.0));
  return d;
}

// A selection with a slanted edge, a curved hole and a notch.
bool fill_model_selection(int x, int y) {
  if (x < 3 || y < 2 || x > 44 || y > 37) return false;
  if (x + 2 * y > 90) return false;                                    // slanted edge
  if ((x - 30) * (x - 30) + (y - 14) * (y - 14) < 40) return false;  // round hole
  return !(x > 8 && x < 12 && y > 20);                                 // notch from below
}

TEST(FillValues, FeatheredFillMatchesTheChamferModel) {
  struct Case {
    const char* name;
    double feather;
    EditColor color;
  };
  const Case cases[] = {{"feather 4.5", 4.5, {250, 10, 90, 255}},
                        {"feather 2", 2.0, {0, 128, 255, 200}},
                        {"feather 7 at half strength", 7.0, {255, 255, 0, 128}}};
  const Rect rect{1, 1, 46, 38};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = test::busy_tool_document(kFillW, kFillH);
    EditOptions options;
    options.color = c.color;
    options.feather = c.feather;
    options.selection_mask = fill_model_selection;
    EXPECT_EQ(fill_rect(doc.document, doc.id, rect, options), rect);

    const int k = int(std::ceil(c.feather));
    const Rect grid{rect.x - k - 1, rect.y - k - 1, rect.width + 2 * k + 2, rect.height + 2 * k + 2};
    const std::vector<double> plane = fill_model_feather(fill_model_selection, grid, c.feather);
    std::vector<std::uint8_t> expected = test::reference_busy_rgba(kFillW, kFillH);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        if (!fill_model_selection(x, y)) continue;
        const double w = plane[std::size_t(y - grid.y) * grid.width + (x - grid.x)];
        test::reference_paint(&expected[(std::size_t(y) * kFillW + x) * 4], c.color, double(float(w)));
      }
    }
    test::expect_rgba_within_one(doc, expected);
  }
}

// The weights at a worked corner: a selection rectangle with feather 4. The pixel next to
// both edges is sqrt 2 from the rejected corner cell, so its weight is s(1.4142135 / 4).
TEST(FillValues, FeatherCornerTakesTheDiagonalStep) {
  ToolDocument doc(12, 12, PixelFormat::rgba8(), {0, 0, 0, 0});
  EditOptions options;
  options.feather = 4;
  options.selection_bounds = Rect{2, 2, 8, 8};
  fill_rect(doc.document, doc.id, {0, 0, 12, 12}, options);
  const auto alpha = [](double d) { return test::reference_byte(test::reference_smootherstep(d / 4) * 255); };
  EXPECT_EQ(doc.at(2, 2).a, alpha(1.0));                       // 1 from the edge
  EXPECT_EQ(doc.at(3, 3).a, alpha(2.0));                       // 2 from both edges
  EXPECT_EQ(doc.at(3, 2).a, alpha(1.0));
  EXPECT_EQ(doc.at(4, 3).a, alpha(2.0));
  EXPECT_EQ(doc.at(5, 5).a, alpha(4.0));
  // A square selection corner is no test of the diagonal step; a single rejected pixel in
  // the middle of the selection is.
  ToolDocument hole(13, 13, PixelFormat::rgba8(), {0, 0, 0, 0});
  options.selection_bounds.reset();
  options.selection_mask = [](int x, int y) { return !(x == 6 && y == 6); };
  fill_rect(hole.document, hole.id, {0, 0, 13, 13}, options);
  EXPECT_EQ(hole.at(7, 7).a, alpha(std::sqrt(2.0)));
  EXPECT_EQ(hole.at(8, 8).a, alpha(2.0 * std::sqrt(2.0)));
  EXPECT_EQ(hole.at(8, 7).a, alpha(1.0 + std::sqrt(2.0)));
  EXPECT_EQ(hole.at(9, 6).a, alpha(3.0));
  EXPECT_EQ(hole.at(6, 6).a, 0);
}

// The flood fill's region as a breadth-first walk over equal colours, then the same feather.
TEST(FillValues, FloodFillRegionAndFeatherMatchTheModel) {
  // A disc joined to a diagonal band, and an island of the same colour apart from them.
  const auto in_shape = [](int x, int y) {
    const bool disc = (x - 18) * (x - 18) + (y - 17) * (y - 17) <= 121;
    const bool band = x >= 10 && x <= 44 && std::abs((x - 10) - (y - 4)) <= 3 && y < 36;
    const bool island = x >= 38 && x <= 45 && y >= 2 && y <= 8;
    return disc || band || island;
  };
  const std::uint8_t seed[4] = {10, 20, 30, 255};
  struct Case {
    const char* name;
    bool contiguous;
    double feather;
    EditColor color;
  };
  const Case cases[] = {{"contiguous, feather 2.5", true, 2.5, {240, 200, 0, 255}},
                        {"global, feather 3", false, 3.0, {0, 90, 250, 170}},
                        {"contiguous, no feather", true, 0.0, {90, 0, 0, 210}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = test::busy_tool_document(kFillW, kFillH);
    std::span<std::uint8_t> bytes = doc.document.find_layer(doc.id)->pixels().data();
    for (int y = 0; y < kFillH; ++y) {
      for (int x = 0; x < kFillW; ++x) {
        if (in_shape(x, y)) std::memcpy(&bytes[(std::size_t(y) * kFillW + x) * 4], seed, 4);
      }
    }
    std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());
    EditOptions options;
    options.color = c.color;
    options.feather = c.feather;
    options.contiguous = c.contiguous;
    flood_fill(doc.document, doc.id, 18, 17, options);

    // The region: 4-connected from the start, or every pixel of the seed colour.
    std::vector<char> region(std::size_t(kFillW) * kFillH, 0);
    if (c.contiguous) {
      std::vector<std::pair<int, int>> queue = {{18, 17}};
      region[std::size_t(17) * kFillW + 18] = 1;
      for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto [x, y] = queue[i];
        const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : next) {
          if (n[0] < 0 || n[1] < 0 || n[0] >= kFillW || n[1] >= kFillH) continue;
          char& r = region[std::size_t(n[1]) * kFillW + n[0]];
          if (r || !in_shape(n[0], n[1])) continue;
          r = 1;
          queue.push_back({n[0], n[1]});
        }
      }
    } else {
      for (int y = 0; y < kFillH; ++y) {
        for (int x = 0; x < kFillW; ++x) region[std::size_t(y) * kFillW + x] = in_shape(x, y);
      }
    }
    const auto in_region = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < kFillW && y < kFillH && region[std::size_t(y) * kFillW + x];
    };
    // The feather grid: the region's bounds grown by ceil(feather) + 1.
    int x0 = kFillW, y0 = kFillH, x1 = -1, y1 = -1;
    for (int y = 0; y < kFillH; ++y) {
      for (int x = 0; x < kFillW; ++x) {
        if (!in_region(x, y)) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    const int k = int(std::ceil(c.feather));
    const Rect grid{x0 - k - 1, y0 - k - 1, x1 - x0 + 1 + 2 * k + 2, y1 - y0 + 1 + 2 * k + 2};
    const std::vector<double> plane =
        c.feather >= 1 ? fill_model_feather(in_region, grid, c.feather) : std::vector<double>{};
    for (int y = 0; y < kFillH; ++y) {
      for (int x = 0; x < kFillW; ++x) {
        if (!in_region(x, y)) continue;
        const double w =
            plane.empty() ? 1.0 : plane[std::size_t(y - grid.y) * grid.width + (x - grid.x)];
        test::reference_paint(&expected[(std::size_t(y) * kFillW + x) * 4], c.color, double(float(w)));
      }
    }
    test::expect_rgba_within_one(doc, expected);
  }
}

// Clearing scales alpha by 1 - coverage x strength, pixel by pixel of a soft selection.
TEST(FillValues, ClearScalesAlphaByTheSelectionCoverage) {
  ToolDocument doc = test::busy_tool_document(kFillW, kFillH);
  EditOptions options;
  options.color = {0, 0, 0, 160};
  const auto coverage = [](int x, int y) { return float(std::clamp((x - 4) / 30.0 + (y % 3) * 0.1, -0.2, 1.3)); };
  options.selection_coverage = coverage;
  const Rect rect{2, 3, 40, 30};
  clear_rect(doc.document, doc.id, rect, options);
  std::vector<std::uint8_t> expected = test::reference_busy_rgba(kFillW, kFillH);
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const double f = std::min(double(coverage(x, y)), 1.0);
      if (f > 0) test::reference_erase(&expected[(std::size_t(y) * kFillW + x) * 4], options.color, f);
    }
  }
  test::expect_rgba_within_one(doc, expected);
}

// Worked: clearing an opaque RGB layer with a colour alpha of 1 (strength f / 255) changes a
// pixel only when lroundf((1 - f / 255) x 255) is 254 or less: f = 1 and 0.6 give 254 and
// 254.4 (changed, alpha 254), f = 0.4 gives 254.6, which rounds to 255 (unchanged).
TEST(FillValues, FaintClearOfALayerWithoutAlphaChangesWhatRoundsBelowOpaque) {
  ToolDocument doc(3, 1, PixelFormat::rgb8(), {9, 8, 7});
  EditOptions options;
  options.color = {0, 0, 0, 1};
  options.selection_coverage = [](int x, int) { return x == 0 ? 1.0f : x == 1 ? 0.6f : 0.4f; };
  EXPECT_EQ(clear_rect_change_bounds(doc.document, doc.id, {0, 0, 3, 1}, options), (Rect{0, 0, 2, 1}));
  EXPECT_EQ(clear_rect(doc.document, doc.id, {0, 0, 3, 1}, options), (Rect{0, 0, 2, 1}));
  EXPECT_EQ(doc.at(0, 0), (EditColor{9, 8, 7, 254}));
  EXPECT_EQ(doc.at(1, 0), (EditColor{9, 8, 7, 254}));
  EXPECT_EQ(doc.at(2, 0), (EditColor{9, 8, 7, 255}));
}

// Worked: on a layer without alpha a strength of at least 0.999 copies the colour, a lower
// one mixes (0.995 x 255 = 253.7 rounds to 254); with palette snapping a coverage below the
// context's threshold writes nothing, one at or above it writes at full strength and snaps.
TEST(FillValues, StrengthNearOneAndTheSnapThreshold) {
  ToolDocument doc(4, 1, PixelFormat::rgb8(), {0, 0, 0});
  EditOptions options;
  options.color = {255, 255, 255, 255};
  options.selection_coverage = [](int x, int) { return x == 0 ? 0.9995f : x == 1 ? 0.995f : x == 2 ? 0.5f : 0.2f; };
  fill_rect(doc.document, doc.id, {0, 0, 4, 1}, options);
  EXPECT_EQ(doc.at(0, 0), (EditColor{255, 255, 255, 255}));
  EXPECT_EQ(doc.at(1, 0), (EditColor{254, 254, 254, 255}));
  EXPECT_EQ(doc.at(2, 0), (EditColor{128, 128, 128, 255}));  // 127.5 rounds up
  EXPECT_EQ(doc.at(3, 0), (EditColor{51, 51, 51, 255}));

  PaletteLut lut;
  const std::vector<RgbColor> palette = {{0, 0, 0}, {250, 200, 100}};
  lut.build(palette);
  PaletteSnapContext snap;
  snap.lut = &lut;
  snap.coverage_threshold = 0.45f;
  ToolDocument snapped(4, 1, PixelFormat::rgba8(), {0, 0, 0, 255});
  options.color = {240, 210, 90, 255};
  options.palette_snap = &snap;
  options.selection_coverage = [](int x, int) { return x == 0 ? 0.44f : x == 1 ? 0.45f : x == 2 ? 0.46f : 1.0f; };
  fill_rect(snapped.document, snapped.id, {0, 0, 4, 1}, options);
  EXPECT_EQ(snapped.at(0, 0), (EditColor{0, 0, 0, 255}));
  for (int x = 1; x < 4; ++x) EXPECT_EQ(snapped.at(x, 0), (EditColor{250, 200, 100, 255})) << x;
}

}  // namespace
}  // namespace kestro
