// Shape rasters: fill and stroke painting and compositing, inverted and disabled paths,
// density, gradients and patterns, feathering, compound parts and the area a layer's drawing
// is held over.
#include "vector/shape_raster.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "model/environment.h"
#include "model/mask_feather.h"
#include "model/path_raster.h"
#include "support/reference_box_blur.h"
#include "vector/path_builders.h"
#include "vector/shape_apart_images.h"

namespace kestro {
namespace {

const Rect kCanvas{0, 0, 60, 50};
const RgbColor kRed{200, 40, 10};
const RgbColor kGreen{100, 200, 50};

VectorShapeContent square(double x0 = 10, double y0 = 10, double x1 = 30, double y1 = 30) {
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(x0, y0, x1, y1)});
  content.fill.kind = VectorFillKind::solid;
  content.fill.color = kRed;
  return content;
}

void add_stroke(VectorShapeContent& content, double width, BlendMode mode = BlendMode::normal,
                double opacity = 1.0) {
  content.stroke.enabled = true;
  content.stroke.width = width;
  content.stroke.blend_mode = mode;
  content.stroke.opacity = opacity;
  content.stroke.content.kind = VectorFillKind::solid;
  content.stroke.content.color = kGreen;
}

struct Pixel {
  int r, g, b, a;
};
Pixel at(const PixelBuffer& image, Rect bounds, int x, int y) {
  if (image.empty() || !bounds.contains(x, y)) return {0, 0, 0, 0};
  const std::uint8_t* p = image.pixel(x - bounds.x, y - bounds.y);
  return {p[0], p[1], p[2], p[3]};
}
Pixel at(const ShapeRasterResult& r, int x, int y) { return at(r.image, r.bounds, x, y); }

ShapeRasterResult paint(const VectorShapeContent& content, const PatternStore* patterns = nullptr) {
  return rasterize_vector_shape(content, kCanvas, patterns, nullptr, nullptr);
}

TEST(ShapeRaster, NothingToPaintLeavesTheLayerEmpty) {
  VectorShapeContent content = square();
  content.stroke.fill_enabled = false;
  EXPECT_TRUE(paint(content).bounds.empty());
  Layer layer(1, "shape", PixelBuffer(60, 50, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  update_vector_shape_raster(layer, kCanvas, nullptr);
  EXPECT_TRUE(layer.pixels().empty());
  EXPECT_EQ(layer.metadata().at("kestro.vector.raster_status"), "kestro_raster");
}

TEST(ShapeRaster, DisabledPathFillsTheWindowWithoutStroke) {
  VectorShapeContent content = square();
  content.disabled = true;
  add_stroke(content, 4);
  const ShapeRasterResult result = paint(content);
  EXPECT_EQ(result.bounds, kCanvas);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{10, 20}, std::pair{59, 49}}) {
    const Pixel p = at(result, x, y);
    EXPECT_EQ(p.r, kRed.r);
    EXPECT_EQ(p.a, 255);
  }
  EXPECT_TRUE(result.stroke_image.empty());
}

TEST(ShapeRaster, InvertedPathAndDensity) {
  struct Case {
    const char* name;
    bool invert;
    std::uint8_t density;
    int inside, outside;
  };
  const Case cases[] = {
      {"inverted", true, 255, 0, 255},
      {"density 128", false, 128, 255, 127},
      {"inverted with density 128", true, 128, 127, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorShapeContent content = square();
    content.invert = c.invert;
    content.density = c.density;
    const ShapeRasterResult result = paint(content);
    EXPECT_EQ(result.bounds, kCanvas);
    EXPECT_EQ(at(result, 20, 20).a, c.inside);
    EXPECT_EQ(at(result, 5, 5).a, c.outside);
  }
}

// A normal stroke is also kept apart from the fill; other blend modes blend the stroke into
// the fill and keep neither apart.
TEST(ShapeRaster, StrokeOverFill) {
  VectorShapeContent content = square();
  add_stroke(content, 4, BlendMode::normal, 0.5);
  const ShapeRasterResult normal = paint(content);
  EXPECT_EQ(normal.bounds, (Rect{8, 8, 24, 24}));
  ASSERT_FALSE(normal.fill_image.empty());
  ASSERT_FALSE(normal.stroke_image.empty());
  EXPECT_EQ(at(normal.stroke_image, normal.bounds, 9, 20).a, 128);  // half opacity
  EXPECT_EQ(at(normal.fill_image, normal.bounds, 9, 20).a, 0);
  EXPECT_EQ(at(normal.fill_image, normal.bounds, 11, 20).r, kRed.r);
  // Over the fill: half green over red; outside it, green at half alpha.
  const Pixel over = at(normal, 11, 20);
  EXPECT_EQ(over.a, 255);
  EXPECT_NEAR(over.g, (kGreen.g + kRed.g) / 2.0, 1.0);
  const Pixel outside = at(normal, 9, 20);
  EXPECT_EQ(outside.g, kGreen.g);
  EXPECT_EQ(outside.a, 128);

  VectorShapeContent multiplied = square();
  add_stroke(multiplied, 4, BlendMode::multiply);
  const ShapeRasterResult result = paint(multiplied);
  EXPECT_TRUE(result.fill_image.empty());
  EXPECT_TRUE(result.stroke_image.empty());
  const Pixel blended = at(result, 11, 20);
  EXPECT_NEAR(blended.r, kRed.r * kGreen.r / 255.0, 1.0);
  EXPECT_NEAR(blended.g, kRed.g * kGreen.g / 255.0, 1.0);
  EXPECT_NEAR(blended.b, kRed.b * kGreen.b / 255.0, 1.0);
}

// An inside stroke covers the fill's own part of an edge pixel, an outside stroke the part
// the fill leaves and a centre stroke some of each, so together they give the edge pixel
// the alpha of the geometry: the shape's coverage for an inside stroke, the union of fill
// and stroke otherwise, the stroke over the fill only where the two overlap.
TEST(ShapeRaster, AlignedStrokeSharesTheEdgePixelWithTheFill) {
  struct Case {
    std::uint8_t alignment;
    double corner;  // of the square, from 10 to 30 pixels
    double width;
    double opacity;
    int alpha;  // of the pixel the path's side crosses at its middle
    int green;  // its green channel
    int band_x;  // a pixel of the stroke away from the edge, and its alpha
    int band_alpha;
  };
  const Case cases[] = {
      {0, 10.5, 2, 1.0, 128, kGreen.g, 11, 255},                   // inside: the shape's own coverage
      {0, 10.5, 2, 0.5, 128, (kGreen.g + kRed.g) / 2, 11, 255},    // over the opaque fill beneath it
      {2, 10.5, 2, 1.0, 255, (kGreen.g + kRed.g) / 2, 9, 255},     // outside: half fill, half stroke
      {2, 10.5, 2, 0.5, 191, (kGreen.g + 2 * kRed.g) / 3, 9, 128},
      // Centre, edge at 10.3: the stroke covers 10 to 10.8, the fill 10.3 to 11, so the
      // pixel is covered whole, by stroke over 0.8 of it and by fill alone over 0.2.
      {1, 10.3, 1, 1.0, 255, (8 * kGreen.g + 2 * kRed.g) / 10, 9, 51},
      // Half-opaque: fill alone over 0.2, stroke over fill over 0.5, stroke alone over 0.3.
      {1, 10.3, 1, 0.5, 217, (2 * kRed.g + 5 * (kGreen.g + kRed.g) / 2 + 3 * kGreen.g / 2) * 20 / 170, 9, 26},
      // Wide: the stroke covers the pixel whole, over the fill on 0.7 of it.
      {1, 10.3, 4, 0.5, 217, (7 * (kGreen.g + kRed.g) / 2 + 3 * kGreen.g / 2) * 10 / 85, 8, 89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alignment " << int(c.alignment) << ", opacity " << c.opacity);
    VectorShapeContent content = square(c.corner, c.corner, c.corner + 20, c.corner + 20);
    add_stroke(content, c.width, BlendMode::normal, c.opacity);
    content.stroke.alignment = c.alignment;
    const ShapeRasterResult result = paint(content);
    const Pixel edge = at(result, 10, 20);
    EXPECT_NEAR(edge.a, c.alpha, 1);
    EXPECT_NEAR(edge.g, c.green, 1);
    EXPECT_NEAR(at(result, c.band_x, 20).a, c.band_alpha, 1);
  }
}

// A centre stroke takes its outer half on the side away from the fill, whichever way the
// subpath runs: into the hole of a frame; on a square combined with one around it, on
// neither side, so the stroke lies wholly over the fill.
TEST(ShapeRaster, CentreStrokeFindsTheSideAwayFromTheFill) {
  VectorShapeContent frame = square();
  frame.path = test::path_of({test::rectangle(5, 5, 40, 40), test::rectangle(20.7, 20.7, 30, 30)});
  add_stroke(frame, 1);
  // The hole's edge at 20.7: fill from 20 to 20.7, stroke from 20.2 to 21.2.
  const ShapeRasterResult framed = paint(frame);
  EXPECT_NEAR(at(framed, 20, 25).a, 255, 1);
  EXPECT_NEAR(at(framed, 20, 25).g, (8 * kGreen.g + 2 * kRed.g) / 10, 1);
  EXPECT_NEAR(at(framed, 21, 25).a, 51, 1);

  VectorShapeContent nested = square();
  nested.path = test::path_of({test::rectangle(5, 5, 40, 40), test::rectangle(20.3, 20.3, 30, 30, 1)});
  add_stroke(nested, 1);
  // The inner edge at 20.3: stroke from 19.8 to 20.8 over the fill.
  const ShapeRasterResult inside = paint(nested);
  EXPECT_EQ(at(inside, 20, 25).a, 255);
  EXPECT_NEAR(at(inside, 20, 25).g, (8 * kGreen.g + 2 * kRed.g) / 10, 1);
  EXPECT_NEAR(at(inside, 19, 25).g, (2 * kGreen.g + 8 * kRed.g) / 10, 1);
}

TEST(ShapeRaster, MissingPatternPaintsNothingButTheStrokeStillPaints) {
  VectorShapeContent content = square();
  content.fill.kind = VectorFillKind::pattern;
  content.fill.pattern_id = "absent";
  add_stroke(content, 2);
  PatternStore patterns;
  const ShapeRasterResult result = paint(content, &patterns);
  EXPECT_EQ(at(result, 20, 20).a, 0);
  EXPECT_EQ(at(result, 10, 20).g, kGreen.g);
  EXPECT_EQ(at(result, 10, 20).a, 255);
}

// A phase, scale or angle that is not finite draws the pattern as the defaults would.
TEST(ShapeRaster, PatternSettingsThatAreNotFiniteFallBackToDefaults) {
  PatternStore patterns;
  PatternResource resource;
  resource.id = "checks";
  resource.tile = PixelBuffer(2, 2, PixelFormat::rgba8());
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* p = resource.tile.pixel(i % 2, i / 2);
    p[0] = static_cast<std::uint8_t>(60 * i);
    p[3] = 255;
  }
  patterns.adopt(resource);
  VectorShapeContent content = square();
  content.fill.kind = VectorFillKind::pattern;
  content.fill.pattern_id = "checks";
  const ShapeRasterResult plain = paint(content, &patterns);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {std::nan(""), inf, -inf}) {
    SCOPED_TRACE(bad);
    VectorShapeContent odd = content;
    odd.fill.pattern_phase_x = bad;
    odd.fill.pattern_phase_y = bad;
    odd.fill.pattern_scale = bad;
    odd.fill.pattern_angle = bad;
    const ShapeRasterResult result = paint(odd, &patterns);
    EXPECT_EQ(kestro::test::stored_bytes(result.image), kestro::test::stored_bytes(plain.image));
  }
}

// A black-to-white gradient from left to right: aligned, it spans the shape; not aligned,
// the canvas, also when the window grew past the canvas.
TEST(ShapeRaster, GradientPlacement) {
  VectorShapeContent content = square(10, 10, 30, 30);
  content.fill.kind = VectorFillKind::gradient;
  LayerStyleGradient& g = content.fill.gradient;
  g.angle = 0.0f;
  g.color_stops = {{0.0f, {0, 0, 0}, 0.5f, 0}, {1.0f, {255, 255, 255}, 0.5f, 0}};
  g.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f}};
  const ShapeRasterResult aligned = paint(content);
  EXPECT_LT(at(aligned, 10, 20).r, 16);
  EXPECT_GT(at(aligned, 29, 20).r, 240);

  g.align = false;
  const ShapeRasterResult canvas = paint(content);
  const int left = at(canvas, 10, 20).r;
  const int middle = at(canvas, 29, 20).r;
  EXPECT_GT(left, 16);
  EXPECT_LT(left, middle);
  EXPECT_LT(middle, 200);

  VectorShapeContent wide = content;
  wide.path = test::path_of({test::rectangle(-20, 10, 30, 30)});
  Layer layer(1, "gradient", PixelBuffer(60, 50, PixelFormat::rgba8()));
  layer.set_vector_shape(wide);
  update_vector_shape_raster(layer, kCanvas, nullptr);
  EXPECT_LT(layer.bounds().x, 0);
  EXPECT_EQ(at(layer.pixels(), layer.bounds(), 29, 20).r, middle);
  EXPECT_EQ(at(layer.pixels(), layer.bounds(), -10, 20).r, 0);
}

// A stroke that widens the shape widens the span of its aligned fill gradient: the fill
// under a centre or outside stroke is painted as a stroke-less shape the size of the whole
// layer would be.
TEST(ShapeRaster, AlignedFillGradientSpansTheStroke) {
  struct Case {
    const char* name;
    int alignment;
    double x0, x1;  // the stroke-less shape with the same span
  };
  const Case cases[] = {{"inside", 0, 10, 30}, {"centre", 1, 7, 33}, {"outside", 2, 5, 35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorShapeContent content = square(10, 10, 30, 30);
    content.fill.kind = VectorFillKind::gradient;
    LayerStyleGradient& g = content.fill.gradient;
    g.angle = 0.0f;
    g.color_stops = {{0.0f, {0, 0, 0}, 0.5f, 0}, {1.0f, {255, 255, 255}, 0.5f, 0}};
    add_stroke(content, 5.0);
    content.stroke.alignment = c.alignment;
    const ShapeRasterResult stroked = paint(content);
    ASSERT_FALSE(stroked.fill_image.empty());

    VectorShapeContent span = content;
    span.path = test::path_of({test::rectangle(c.x0, c.x0, c.x1, c.x1)});
    span.stroke.enabled = false;
    const ShapeRasterResult plain = paint(span);
    EXPECT_EQ(stroked.bounds, plain.bounds);
    for (int x = 11; x < 29; ++x) {
      EXPECT_EQ(at(stroked.fill_image, stroked.bounds, x, 20).r, at(plain, x, 20).r) << x;
    }
  }
}

// update_vector_shape_raster draws a shape over the canvas and what lies within 256 pixels of
// it: a shape partly off the canvas keeps what it draws there, a larger one or one reaching
// past 2^29 what lies within the margin, and a shape far from the canvas draws nothing (it is
// drawn where a move brings it near).
TEST(ShapeRaster, WindowOfARasterisedLayer) {
  struct Case {
    const char* name;
    VectorShapeContent content;
    Rect bounds;
  };
  const double far = 6.0e8;  // beyond 2^29
  VectorShapeContent feathered = square(5000, 5000, 5010, 5010);
  feathered.feather = 2.0;
  const Case cases[] = {
      {"inside the canvas", square(10, 10, 30, 30), {10, 10, 20, 20}},
      {"partly off the canvas", square(-15, 10, 30, 30), {-15, 10, 45, 20}},
      {"coordinates beyond 2^29", square(-far, 10, 30, 30), {-256, 10, 286, 20}},
      {"larger than the margin", square(-5000, 10, 30, 4000), {-256, 10, 286, 296}},
      {"small shape far away", square(5000, 5000, 5010, 5010), {}},
      {"small feathered shape far away", feathered, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(1, "shape", PixelBuffer(60, 50, PixelFormat::rgba8()));
    layer.set_vector_shape(c.content);
    update_vector_shape_raster(layer, kCanvas, nullptr);
    EXPECT_EQ(layer.bounds(), c.bounds);
    EXPECT_EQ(layer.pixels().width(), c.bounds.width);
  }
}

TEST(ShapeRaster, Feather) {
  VectorShapeContent content = square();
  content.feather = 0.05;
  EXPECT_EQ(paint(content).bounds, (Rect{10, 10, 20, 20}));
  content.feather = 4.0;
  const ShapeRasterResult soft = paint(content);
  EXPECT_GT(soft.bounds.width, 20);
  EXPECT_GT(at(soft, 8, 20).a, 0);
  EXPECT_LT(at(soft, 10, 20).a, 200);
  EXPECT_GE(at(soft, 20, 20).a, 250);
  EXPECT_EQ(at(soft, 20, 20).r, kRed.r);

  VectorShapeContent edge = square(-5, 10, 20, 30);
  edge.feather = 4.0;
  EXPECT_EQ(paint(edge).bounds.x, 0);  // clipped to the window
}

// A brute-force feather of one RGBA image: premultiplied 16-bit planes over `padded`, three box
// passes each way from their definition, then divided back.
PixelBuffer brute_feather(const PixelBuffer& image, Rect bounds, Rect padded, const std::array<int, 3>& radii) {
  const int w = padded.width, h = padded.height;
  std::array<std::vector<std::uint16_t>, 4> planes;
  for (auto& plane : planes) plane.assign(std::size_t(w) * std::size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Pixel p = at(image, bounds, padded.x + x, padded.y + y);
      const int a16 = p.a * 257;
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      planes[3][i] = std::uint16_t(a16);
      planes[0][i] = std::uint16_t((p.r * a16 + 127) / 255);
      planes[1][i] = std::uint16_t((p.g * a16 + 127) / 255);
      planes[2][i] = std::uint16_t((p.b * a16 + 127) / 255);
    }
  }
  for (auto& plane : planes) {
    for (const int r : radii) {
      if (r <= 0) continue;
      plane = test::reference_box_pass(plane, w, h, r, true);
      plane = test::reference_box_pass(plane, w, h, r, false);
    }
  }
  PixelBuffer out(w, h, PixelFormat::rgba8());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      const int a16 = planes[3][i];
      if (a16 <= 128) continue;  // an alpha that rounds to 0 is left clear
      std::uint8_t* o = out.pixel(x, y);
      for (int c = 0; c < 3; ++c) o[c] = std::uint8_t(std::min(255, (a16 / 2 + planes[std::size_t(c)][i] * 255) / a16));
      o[3] = std::uint8_t((a16 + 128) / 257);
    }
  }
  return out;
}

// The three images of a feathered shape are feathered side by side only while the engine has
// a worker for each: this binary asks for four, whatever the machine has, before anything reads
// the count (it is read once).
const bool kFourWorkers = [] {
  setenv("KESTRO_RENDER_THREADS", "4", 1);
  return true;
}();

// A stroked shape large enough that its three images are feathered side by side, tile by tile
// (a tile of one colour all over its reach taken as that colour): each is the
// brute-force feather of the same shape drawn sharp.
TEST(ShapeRaster, FeatheredImagesAreTheSharpOnesBlurred) {
  ASSERT_TRUE(kFourWorkers);
  ASSERT_GE(hardware_worker_threads(), 3);
  // Colours of every level, and of full and empty channels (a plane that is the alpha's, or
  // nothing, in the fill alone and in the stroke alone).
  for (const auto& [fill, stroke] :
       {std::pair{kRed, kGreen}, std::pair{RgbColor{255, 0, 120}, RgbColor{0, 255, 255}}}) {
    SCOPED_TRACE(testing::Message() << int(fill.r) << "," << int(fill.g) << "," << int(fill.b));
    // Large enough for its tiles to be shared out among the four workers.
    const Rect canvas{0, 0, 720, 620};
    VectorShapeContent sharp = square(60.5, 50.25, 650, 560);
    sharp.fill.color = fill;
    add_stroke(sharp, 6.0, BlendMode::normal, 0.75);
    sharp.stroke.content.color = stroke;
    VectorShapeContent soft = sharp;
    soft.feather = 5.0;
    const ShapeRasterResult drawn = rasterize_vector_shape(sharp, canvas, nullptr, nullptr, nullptr);
    const ShapeRasterResult feathered = rasterize_vector_shape(soft, canvas, nullptr, nullptr, nullptr);
    const std::array<int, 3> radii = mask_feather_box_radii(soft.feather);
    const int pad = radii[0] + radii[1] + radii[2];
    const Rect padded = intersect_rect(
        {drawn.bounds.x - pad, drawn.bounds.y - pad, drawn.bounds.width + 2 * pad, drawn.bounds.height + 2 * pad},
        canvas);
    ASSERT_GE(std::int64_t{padded.width} * padded.height, 262144);
    // Held where they can show, within the blur's reach; clear around it.
    ASSERT_EQ(intersect_rect(feathered.bounds, padded), feathered.bounds);
    const std::array<std::pair<const PixelBuffer*, const PixelBuffer*>, 3> images{
        {{&drawn.image, &feathered.image}, {&drawn.fill_image, &feathered.fill_image},
         {&drawn.stroke_image, &feathered.stroke_image}}};
    for (const auto& [before, after] : images) {
      ASSERT_FALSE(before->empty());
      const PixelBuffer expected = brute_feather(*before, drawn.bounds, padded, radii);
      const PixelBuffer got = path_raster_pixels_over(PathRaster{{}, feathered.bounds, *after, {0, 0, 0, 0}}, padded);
      EXPECT_TRUE(std::equal(expected.const_bytes().begin(), expected.const_bytes().end(), got.const_bytes().begin(),
                             got.const_bytes().end()));
    }
  }
}

TEST(ShapeRaster, CompoundPartsStackSourceOver) {
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(10, 10, 30, 30, 0), test::rectangle(20, 20, 40, 40, 1),
                                test::rectangle(0, 0, 5, 5, 2)});
  VectorShapePart first;
  first.shape_groups = {0};
  first.fill.color = kRed;
  first.opacity = 0.5f;
  VectorShapePart second = first;
  second.shape_groups = {1};
  second.fill.color = kGreen;
  VectorShapePart hidden = first;
  hidden.shape_groups = {2};
  hidden.fill_opacity = 0.0f;
  content.parts = {first, second, hidden};
  const ShapeRasterResult result = paint(content);
  EXPECT_EQ(result.bounds, (Rect{10, 10, 30, 30}));
  EXPECT_EQ(at(result, 15, 15).a, 128);
  // 0.5 over 128/255: 0.5 + 0.5 x 128/255 of 255.
  EXPECT_EQ(at(result, 25, 25).a, 192);
  EXPECT_NEAR(at(result, 25, 25).g, (kGreen.g * 0.5 + kRed.g * 0.25) / 0.75, 1.0);
  EXPECT_TRUE(result.fill_image.empty());
}

TEST(ShapeRaster, UpdateStoresImagesOnTheLayer) {
  VectorShapeContent content = square();
  add_stroke(content, 2);
  Layer layer(1, "shape", PixelBuffer(60, 50, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  update_vector_shape_raster(layer, kCanvas, nullptr);
  EXPECT_EQ(layer.bounds(), (Rect{9, 9, 22, 22}));
  EXPECT_EQ(layer.pixels().format(), PixelFormat::rgba8());
  ASSERT_TRUE(layer.vector_shape());
  EXPECT_EQ(layer.metadata().at("kestro.vector.raster_status"), "kestro_raster");
  // The fill and the stroke apart, drawn when a render asks for them, over the same bounds.
  const std::shared_ptr<const ShapeApartImages> apart = vector_shape_apart_images(layer, kCanvas, nullptr);
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->fill.width(), 22);
  EXPECT_EQ(apart->stroke.height(), 22);
}

}  // namespace
}  // namespace kestro
