// Shape rasters against a model of their painting, written from its definition: the fill
// and stroke coverages (themselves checked against exact areas elsewhere) painted with
// density, the stroke composited over the fill at its opacity, the separate fill and
// stroke images, and the feather's trip through 16-bit premultiplied planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "color/gradient.h"
#include "model/mask_feather.h"
#include "model/path_raster.h"
#include "vector/path_builders.h"
#include "vector/path_coverage.h"
#include "vector/pattern_tile_sampler.h"
#include "vector/shape_raster.h"
#include "vector/stroke_outline.h"

namespace kestro {
namespace {

// Computes the expected pixels of a painted shape and holds the rasterizer's bytes to them. One
// scene goes both to rasterize_vector_shape and to paint_model, which does the density and
// stroke-over-fill arithmetic in doubles; expect_paint_buffer then compares the two pixel by
// pixel. Both sides rest on the library's own coverage, blur, sampling and gradient functions, so
// an error inside those would not show here, only one in how they are combined. The feather test
// carries the model on through integer planes, while the pattern and gradient tests build their
// expected pixels directly from coverage. Coordinates are window pixels throughout, and each
// buffer is indexed from the origin of its own bounds.
const Rect kPaintWindow{0, 0, 64, 52};

// Takes window coordinates and returns 0 outside the buffer, so callers may walk a rectangle
// larger than the coverage they read.
int paint_model_coverage(const CoverageBuffer& c, int x, int y) {
  if (c.coverage.empty() || !c.bounds.contains(x, y)) return 0;
  return c.coverage.pixel(x - c.bounds.x, y - c.bounds.y)[0];
}

// Results are kept unrounded: the tool must give the nearest byte, either one on a tie.
double paint_model_byte(double v) { return std::clamp(v, 0.0, 255.0); }

// A slanted pentagon with a notch: every edge crosses pixels part-way.
VectorShapeContent paint_model_content(std::uint8_t density, double opacity, bool stroke,
                                       RgbColor fill_color = {210, 60, 25}, RgbColor stroke_color = {30, 170, 240}) {
  VectorShapeContent content;
  // The vertices span 8.3 to 55.7 across and 5.4 to 46.8 down, so the outline lies wholly inside
  // the 64 by 52 window and is not cut by it.
  content.path = test::path_of({test::polygon({{8.3, 12.6}, {40.2, 5.4}, {55.7, 30.1}, {30.5, 46.8}, {22.0, 28.25}, {11.9, 40.3}})});
  content.fill.kind = VectorFillKind::solid;
  content.fill.color = fill_color;
  content.density = density;
  // Without a stroke, the opacity and stroke colour arguments are ignored and the stroke keeps its
  // defaults.
  if (stroke) {
    content.stroke.enabled = true;
    content.stroke.width = 3.5;
    content.stroke.opacity = opacity;
    content.stroke.content.kind = VectorFillKind::solid;
    content.stroke.content.color = stroke_color;
  }
  return content;
}

// Straight, not premultiplied, RGBA on a 0 to 255 scale, stored row by row. All three images share
// `bounds`; `fill` and `stroke` stay empty when there is no stroke to keep apart, which is how the
// comparison knows to expect empty images.
struct PaintModelImage {
  Rect bounds;
  std::vector<std::array<double, 4>> image, fill, stroke;
  // Nothing is checked here: x, y must lie within `bounds` and the vector must have been filled.
  // With bounds starting at 8,5 and 48 wide, pixel 10,6 is entry 1 * 48 + 2 = 50.
  std::array<double, 4>& at(std::vector<std::array<double, 4>>& v, int x, int y) {
    return v[std::size_t(y - bounds.y) * bounds.width + std::size_t(x - bounds.x)];
  }
};

// Works in three steps: adjusts the fill coverage for density, sizes the images to hold fill and
// stroke, then lays the stroke over the fill at each pixel. Colours and alphas stay in doubles,
// but the coverages entering the sum are bytes.
PaintModelImage paint_model(const VectorShapeContent& content, Rect window) {
  CoverageBuffer fill = rasterize_vector_path(content.path, {window});
  // A density below 255 leaves some coverage outside the outline too, so the coverage has to be
  // rebuilt over the whole window instead of the path's own bounds.
  if (content.density != 255) {
    CoverageBuffer whole;
    whole.bounds = window;
    whole.coverage = PixelBuffer(window.width, window.height, PixelFormat::gray8());
    for (int y = window.y; y < window.y + window.height; ++y) {
      for (int x = window.x; x < window.x + window.width; ++x) {
        const int c = paint_model_coverage(fill, x, y);
        // Mixes the coverage with full coverage by density, where adding 127 rounds to the nearest
        // byte. At density 170, coverage 0 becomes (85 * 255 + 127) / 255 = 85, and coverage 255
        // stays 255.
        whole.coverage.pixel(x - window.x, y - window.y)[0] =
            std::uint8_t((c * content.density + (255 - content.density) * 255 + 127) / 255);
      }
    }
    fill = whole;
  }
  CoverageBuffer stroke;
  if (content.stroke.enabled) stroke = rasterize_vector_stroke(content.path, content.stroke, {window});
  PaintModelImage m;
  // A stroke can reach past the fill, so the images cover both; an empty stroke leaves the fill's
  // bounds as they are.
  m.bounds = stroke.bounds.empty() ? fill.bounds : unite_rect(fill.bounds, stroke.bounds);
  const std::size_t n = std::size_t(m.bounds.width) * m.bounds.height;
  m.image.assign(n, {0, 0, 0, 0});
  const bool separate = content.stroke.enabled && !stroke.bounds.empty();
  if (separate) m.fill.assign(n, {0, 0, 0, 0}), m.stroke.assign(n, {0, 0, 0, 0});
  const RgbColor fc = content.fill.color, sc = content.stroke.content.color;
  for (int y = m.bounds.y; y < m.bounds.y + m.bounds.height; ++y) {
    for (int x = m.bounds.x; x < m.bounds.x + m.bounds.width; ++x) {
      std::array<double, 4>& px = m.at(m.image, x, y);
      if (fill.bounds.contains(x, y)) {
        // The colour is written even where the coverage is 0. That does no harm below, since the
        // fill's colour is weighted by its alpha.
        px = {double(fc.r), double(fc.g), double(fc.b), double(paint_model_coverage(fill, x, y))};
        if (separate) m.at(m.fill, x, y) = px;
      }
      if (!stroke.bounds.contains(x, y)) continue;
      const int s = paint_model_coverage(stroke, x, y);
      if (separate) m.at(m.stroke, x, y) = {double(sc.r), double(sc.g), double(sc.b), paint_model_byte(s / 255.0 * content.stroke.opacity * 255)};
      const double D = s / 255.0 * content.stroke.opacity;
      // Leaving here keeps the fill untouched and also guards the division by A, which is at least
      // D and so above 0 from here on.
      if (D <= 0) continue;
      // Source-over with straight colours. For an opaque fill (F = 1) and D = 0.6, A is 1 and a
      // red of 30 over 210 gives 30 * 0.6 + 210 * 0.4 = 102. Where F is 0, the result is the
      // stroke's own colour at alpha D.
      const double F = px[3] / 255.0, A = F * (1 - D) + D;
      const int c[3] = {sc.r, sc.g, sc.b};
      for (int k = 0; k < 3; ++k) px[std::size_t(k)] = paint_model_byte((c[k] * D + px[std::size_t(k)] * F * (1 - D)) / A);
      px[3] = paint_model_byte(A * 255);
    }
  }
  return m;
}

// Call it only once the bounds are known to match, because `got` and `want` are both indexed by
// `bounds`. The ASSERT leaves this function alone, not the calling test.
void expect_paint_buffer(const PixelBuffer& got, Rect bounds, const std::vector<std::array<double, 4>>& want) {
  ASSERT_EQ(got.empty(), want.empty());
  if (want.empty()) return;
  int wrong = 0;
  for (int y = 0; y < bounds.height; ++y) {
    for (int x = 0; x < bounds.width; ++x) {
      const std::uint8_t* p = got.pixel(x, y);
      const std::array<double, 4>& w = want[std::size_t(y) * bounds.width + x];
      // Half a byte either way accepts the nearest byte, and both neighbours on a tie: 127.5
      // passes as 127 or 128. The 1e-7 absorbs floating-point error. Where the expected value is a
      // whole number, this demands an exact match.
      const auto near = [&](int k) { return std::fabs(p[k] - w[std::size_t(k)]) <= 0.5 + 1e-7; };
      // A channel of a pixel the model leaves transparent is free; alpha never is.
      const bool same = near(3) && (p[3] == 0 || (near(0) && near(1) && near(2)));
      // Each wrong pixel is counted but only the first four are printed, so a broad failure stays
      // readable.
      if (!same && ++wrong <= 4) {
        ADD_FAILURE() << "pixel " << x + bounds.x << "," << y + bounds.y << " got " << int(p[0]) << " "
                      << int(p[1]) << " " << int(p[2]) << " " << int(p[3]) << " expected " << w[0] << " "
                      << w[1] << " " << w[2] << " " << w[3];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ShapePaintValues, FillStrokeAndDensityMatchTheModel) {
  const struct {
    const char* name;
    std::uint8_t density;
    double opacity;
    bool stroke;
  } cases[] = {{"fill alone", 255, 1.0, false},
               {"stroke at 0.6 over the fill", 255, 0.6, true},
               {"density 170 with a stroke at 0.35", 170, 0.35, true},
               {"opaque stroke", 255, 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorShapeContent content = paint_model_content(c.density, c.opacity, c.stroke);
    const ShapeRasterResult got = rasterize_vector_shape(content, kPaintWindow, nullptr, nullptr, nullptr);
    const PaintModelImage want = paint_model(content, kPaintWindow);
    ASSERT_EQ(got.bounds, want.bounds);
    expect_paint_buffer(got.image, got.bounds, want.image);
    expect_paint_buffer(got.fill_image, got.bounds, want.fill);
    expect_paint_buffer(got.stroke_image, got.bounds, want.stroke);
  }
}

// The feathered image: the unfeathered model entered as 16-bit premultiplied planes, blurred
// with the box radii of the feather, and turned back to straight 8-bit colour. The colours
// make every colour channel vary, or some of them 0 or 255 wherever the shape shows (each
// such channel then follows the alpha plane), up to all three.
TEST(ShapePaintValues, FeatherRoundTripsThroughPremultipliedPlanes) {
  struct Colours {
    RgbColor fill;
    RgbColor stroke;
  };
  const Colours colours[] = {
      {{210, 60, 25}, {30, 170, 240}},  // every channel varies
      {{210, 0, 255}, {30, 0, 255}},    // red varies; green 0, blue 255
      {{255, 60, 0}, {255, 170, 0}},    // green varies; red 255, blue 0
      {{0, 60, 25}, {0, 170, 240}},     // green and blue vary; red 0
      {{255, 0, 255}, {255, 0, 255}},   // none varies
  };
  std::vector<std::pair<Colours, double>> cases;
  for (const Colours& c : colours) {
    for (const double feather : {1.5, 4.0}) cases.push_back({c, feather});
  }
  for (const auto& [c, feather] : cases) {
    SCOPED_TRACE(testing::Message() << "fill " << int(c.fill.r) << "," << int(c.fill.g) << "," << int(c.fill.b)
                                    << " feather " << feather);
    VectorShapeContent content = paint_model_content(255, 0.6, true, c.fill, c.stroke);
    content.feather = feather;
    const std::array<int, 3> radii = mask_feather_box_radii(feather);
    // Three box passes in a row move a value by at most the sum of their radii.
    const int pad = radii[0] + radii[1] + radii[2];
    // Anything within `pad` outside the window can blur into it, so the sharp drawing is worked
    // out over the larger area.
    const Rect grown{kPaintWindow.x - pad, kPaintWindow.y - pad, kPaintWindow.width + 2 * pad,
                     kPaintWindow.height + 2 * pad};
    const PaintModelImage sharp = paint_model(content, grown);
    // P is the area the blur works over: the sharp drawing with room around it for the blur to
    // spread. Q is the part of P inside the window, where results are compared.
    const Rect P = intersect_rect({sharp.bounds.x - pad, sharp.bounds.y - pad, sharp.bounds.width + 2 * pad,
                                   sharp.bounds.height + 2 * pad}, grown);
    const Rect Q = intersect_rect(P, kPaintWindow);
    std::array<std::vector<std::uint16_t>, 4> planes;
    for (auto& plane : planes) plane.assign(std::size_t(P.width) * P.height, 0);
    PaintModelImage copy = sharp;
    for (auto& px : copy.image) {
      // The planes start from 8-bit pixels, so the unrounded model is brought to whole bytes
      // first.
      for (double& v : px) v = double(std::lround(v));
    }
    for (int y = P.y; y < P.y + P.height; ++y) {
      for (int x = P.x; x < P.x + P.width; ++x) {
        // Pixels outside the sharp drawing keep the zeros the planes were filled with, which is
        // transparent.
        if (!sharp.bounds.contains(x, y)) continue;
        const std::array<double, 4>& p = copy.at(copy.image, x, y);
        const std::size_t i = std::size_t(y - P.y) * P.width + std::size_t(x - P.x);
        // 257 maps bytes onto the full 16-bit range exactly: 255 becomes 65535.
        const std::uint32_t a16 = std::uint32_t(p[3]) * 257;
        planes[3][i] = std::uint16_t(a16);
        // A channel of 255 gives exactly the alpha value and a channel of 0 gives 0; 210 at full
        // alpha gives 53970.
        for (int k = 0; k < 3; ++k) planes[std::size_t(k)][i] = std::uint16_t((std::uint32_t(p[std::size_t(k)]) * a16 + 127) / 255);
      }
    }
    for (auto& plane : planes) mask_feather_blur(plane, P.width, P.height, radii);
    const ShapeRasterResult got = rasterize_vector_shape(content, kPaintWindow, nullptr, nullptr, nullptr);
    // Held where it can show, within Q; clear around it.
    ASSERT_EQ(intersect_rect(got.bounds, Q), got.bounds);
    std::vector<std::array<double, 4>> want;
    for (int y = Q.y; y < Q.y + Q.height; ++y) {
      for (int x = Q.x; x < Q.x + Q.width; ++x) {
        // The planes are laid out over P, so the index uses P's origin and width although the loop
        // walks Q.
        const std::size_t i = std::size_t(y - P.y) * P.width + std::size_t(x - P.x);
        const std::uint32_t a16 = planes[3][i];
        // (128 + 128) / 257 is 0 while 129 gives 1, so 128 is the last value to vanish. The test
        // also keeps zero out of the divisor below.
        if (a16 <= 128) {  // an alpha that rounds to 0 is left clear
          want.push_back({0, 0, 0, 0});
          continue;
        }
        std::array<double, 4> px{};
        // Divides the alpha back out; a16 / 2 rounds to nearest, and the minimum keeps the
        // quotient within a byte should a blurred colour plane exceed its alpha.
        for (int k = 0; k < 3; ++k) px[std::size_t(k)] = double(std::min<std::uint32_t>(255, (a16 / 2 + planes[std::size_t(k)][i] * 255u) / a16));
        px[3] = double((a16 + 128) / 257);
        want.push_back(px);
      }
    }
    // The result may cover less than Q, so it is spread over Q with clear pixels around it; a
    // visible pixel trimmed away by mistake then fails.
    expect_paint_buffer(path_raster_pixels_over(PathRaster{{}, got.bounds, got.image, {0, 0, 0, 0}}, Q), Q, want);
  }
}

// A pattern fill: the sampled colour, and the sampled alpha times the coverage rounded to
// the nearest byte.
TEST(ShapePaintValues, PatternFillTakesTheSampledAlphaTimesTheCoverage) {
  PatternStore patterns;
  PatternResource resource;
  resource.id = "tile";
  resource.tile = PixelBuffer(3, 5, PixelFormat::rgba8());
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = resource.tile.pixel(x, y);
      // No value wraps: red peaks at 176, and alpha runs from 90 to 208, so each texel is partly
      // transparent. Every texel has its own red, so a shifted or transposed tile shows.
      p[0] = std::uint8_t(70 * x + 9 * y), p[1] = std::uint8_t(40 * y), p[2] = std::uint8_t(200 - 30 * x);
      p[3] = std::uint8_t(90 + 25 * x + 17 * y);
    }
  }
  patterns.adopt(resource);
  VectorShapeContent content = paint_model_content(255, 1.0, false);
  content.fill.kind = VectorFillKind::pattern;
  content.fill.pattern_id = "tile";
  content.fill.pattern_scale = 1.3;
  content.fill.pattern_angle = 20.0;
  content.fill.pattern_phase_x = 2.5;
  content.fill.pattern_phase_y = -1.25;
  const ShapeRasterResult got = rasterize_vector_shape(content, kPaintWindow, &patterns, nullptr, nullptr);
  const CoverageBuffer fill = rasterize_vector_path(content.path, {kPaintWindow});
  ASSERT_EQ(got.bounds, fill.bounds);
  // These settings repeat the ones given to the fill above and must change along with them.
  const PatternTileSampler sampler = make_pattern_tile_sampler(resource.tile, 1.3f, 20.0f, 2.5f, -1.25f);
  std::vector<std::array<double, 4>> want;
  for (int y = fill.bounds.y; y < fill.bounds.y + fill.bounds.height; ++y) {
    for (int x = fill.bounds.x; x < fill.bounds.x + fill.bounds.width; ++x) {
      const int c = paint_model_coverage(fill, x, y);
      // Sampled at window coordinates, not relative to the fill's bounds.
      const PatternSample sample = sampler.sample(x, y);
      if (c == 0) {
        want.push_back({0, 0, 0, 0});
        continue;
      }
      want.push_back({double(sample.color.r), double(sample.color.g), double(sample.color.b),
                      double(std::lround(double(sample.alpha) * c))});
    }
  }
  expect_paint_buffer(got.image, got.bounds, want);
}

// A gradient fill laid across the rows, down the columns and at a slant, with and without the
// dither: at each covered pixel the colour at its own position along the gradient, dithered, and
// the opacity there times the coverage rounded to the nearest byte.
TEST(ShapePaintValues, GradientFillTakesEachPixelsPositionDitheredAndItsOpacity) {
  for (const auto& [angle, dither] : {std::pair{0.0f, true}, std::pair{90.0f, true}, std::pair{33.0f, true},
                                      std::pair{0.0f, false}, std::pair{90.0f, false}}) {
    SCOPED_TRACE(testing::Message() << angle << (dither ? " dithered" : ""));
    VectorShapeContent content = paint_model_content(255, 1.0, false);
    content.fill.kind = VectorFillKind::gradient;
    LayerStyleGradient& g = content.fill.gradient;
    g.angle = angle;
    // Unaligned, the gradient spans the window and not the shape, which is why kPaintWindow is
    // passed to gradient_position below.
    g.align = false;
    g.dither = dither;
    g.color_stops = {{0.0f, {200, 30, 10}, 0.5f, 0}, {0.6f, {20, 180, 90}, 0.3f, 0}, {1.0f, {240, 240, 250}, 0.5f, 0}};
    // Opacity falls along the gradient, so alpha depends on position as well as coverage: at the
    // far end, full coverage gives 0.35 * 255, rounded to 89.
    g.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 0.35f, 0.5f}};
    const ShapeRasterResult got = rasterize_vector_shape(content, kPaintWindow, nullptr, nullptr, nullptr);
    const CoverageBuffer fill = rasterize_vector_path(content.path, {kPaintWindow});
    ASSERT_EQ(got.bounds, fill.bounds);
    std::vector<std::array<double, 4>> want;
    for (int y = fill.bounds.y; y < fill.bounds.y + fill.bounds.height; ++y) {
      for (int x = fill.bounds.x; x < fill.bounds.x + fill.bounds.width; ++x) {
        const int c = paint_model_coverage(fill, x, y);
        if (c == 0) {
          want.push_back({0, 0, 0, 0});
          continue;
        }
        const float t = gradient_position(g, kPaintWindow, x, y, GradientSpanBasis::side_to_side);
        // The dither alters the colour alone; the opacity below is read at the same undithered
        // position.
        const RgbColor colour = apply_gradient_dither(g, gradient_color(g, t, true), x, y);
        want.push_back({double(colour.r), double(colour.g), double(colour.b),
                        double(std::lround(double(gradient_stop_opacity(g, t, true)) * c))});
      }
    }
    expect_paint_buffer(got.image, got.bounds, want);
  }
}

}  // namespace
}  // namespace kestro
