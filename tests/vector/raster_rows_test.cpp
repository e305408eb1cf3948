// Rows of a raster worked out alone: the fill, stroke and shape rasterisers given rows give
// each of those rows exactly as the whole raster has it, and nothing outside them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/layer.h"
#include "vector/detail/centre_stroke.h"
#include "vector/detail/raster_edges.h"
#include "vector/path_builders.h"
#include "vector/path_coverage.h"
#include "vector/shape_raster.h"
#include "vector/stroke_outline.h"

namespace kestro {
namespace {

const Rect kRowsClip{0, 0, 72, 60};

struct RowsPath {
  const char* name;
  VectorPath path;
};

// A line left open, its sharp turns and its ends past the band's edges in some bands.
VectorPath open_zigzag() {
  PathSubpath line = test::polygon({{4.5, 8.25}, {30.75, 44.5}, {38.1, 10.6}, {66.3, 52.9}});
  line.closed = false;
  return test::path_of({line});
}

std::vector<RowsPath> rows_paths() {
  return {
      {"ellipse", test::path_of({test::ellipse(6.3, 4.7, 56.5, 46.6)})},
      {"ellipse past the clip", test::path_of({test::ellipse(-9.5, -7.25, 50.6, 43.35)})},
      {"triangle", test::path_of({test::polygon({{3.2, 55.9}, {40.7, 2.1}, {69.4, 47.3}})})},
      {"two shapes combined", test::path_of({test::ellipse(4.1, 6.6, 34.4, 34.8, 0),
                                             test::rectangle(24.5, 18.25, 66.75, 52.5, 1, 1)})},
      {"a shape subtracted", test::path_of({test::rectangle(5.5, 5.5, 60.5, 50.5, 0),
                                            test::ellipse(15.2, 12.9, 45.3, 38.2, 1, 2)})},
      {"shapes intersected", test::path_of({test::ellipse(4.1, 6.6, 44.4, 44.8, 0),
                                            test::ellipse(20.4, 14.3, 65.3, 54.4, 1, 3)})},
      {"a shape excluded", test::path_of({test::ellipse(4.1, 6.6, 44.4, 44.8, 0),
                                          test::ellipse(20.4, 14.3, 65.3, 54.4, 1, 0)})},
      {"first shape subtracted", test::path_of({test::ellipse(14.1, 16.6, 44.4, 44.8, 0, 2)})},
      {"open zigzag", open_zigzag()},
      {"no knot", VectorPath{}},
  };
}

// Bands of rows: around the top of the ellipses, one row, the middle, past the bottom, wholly
// above and wholly below the clip, and one starting above it.
const std::vector<RasterRows> kBands = {{3, 12}, {20, 21}, {24, 40}, {50, 90},
                                        {-30, -2}, {60, 70}, {-5, 6}};

// Every pixel of the clip within the band is the whole raster's; nothing lies outside the band.
void expect_rows_of(const CoverageBuffer& whole, const CoverageBuffer& rows, RasterRows band) {
  if (!rows.bounds.empty()) {
    EXPECT_GE(rows.bounds.y, band.first);
    EXPECT_LE(rows.bounds.y + rows.bounds.height, band.end);
  }
  int differing = 0;
  for (int y = std::max(band.first, kRowsClip.y); y < std::min(band.end, kRowsClip.y + kRowsClip.height); ++y) {
    for (int x = kRowsClip.x; x < kRowsClip.x + kRowsClip.width; ++x) {
      if (render_detail::coverage_at(whole, x, y) != render_detail::coverage_at(rows, x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(RasterRows, FillRowsAreTheWholeFillsRows) {
  for (const RowsPath& c : rows_paths()) {
    const CoverageBuffer whole = rasterize_vector_path(c.path, VectorRasterOptions{kRowsClip});
    for (const RasterRows band : kBands) {
      SCOPED_TRACE(std::string(c.name) + " rows " + std::to_string(band.first) + ".." + std::to_string(band.end));
      expect_rows_of(whole, rasterize_vector_path(c.path, VectorRasterOptions{kRowsClip, band}), band);
    }
  }
}

TEST(RasterRows, StrokeRowsAreTheWholeStrokesRows) {
  struct Stroke {
    const char* name;
    double width;
    std::uint8_t alignment;
    VectorStrokeJoin join;
    std::vector<double> dashes;
    VectorStrokeCap cap = VectorStrokeCap::butt;
  };
  const Stroke strokes[] = {
      {"centre 2.5", 2.5, 1, VectorStrokeJoin::miter, {}},
      {"centre 1.5, round", 1.5, 1, VectorStrokeJoin::round, {}},
      {"inside 3", 3, 0, VectorStrokeJoin::miter, {}},
      {"outside 4.25", 4.25, 2, VectorStrokeJoin::bevel, {}},
      {"centre 2 dashed", 2, 1, VectorStrokeJoin::miter, {3, 2}},
      {"centre 5, round caps", 5, 1, VectorStrokeJoin::round, {}, VectorStrokeCap::round},
      {"inside 4, square caps", 4, 0, VectorStrokeJoin::miter, {}, VectorStrokeCap::square},
  };
  for (const RowsPath& c : rows_paths()) {
    for (const Stroke& s : strokes) {
      VectorStroke stroke;
      stroke.enabled = true;
      stroke.width = s.width;
      stroke.alignment = s.alignment;
      stroke.join = s.join;
      stroke.dash_pattern = s.dashes;
      stroke.cap = s.cap;
      const CoverageBuffer whole = rasterize_vector_stroke(c.path, stroke, VectorRasterOptions{kRowsClip});
      const std::optional<CoverageBuffer> half =
          render_detail::centre_stroke_outside_fill(c.path, stroke, VectorRasterOptions{kRowsClip});
      for (const RasterRows band : kBands) {
        SCOPED_TRACE(std::string(c.name) + ", " + s.name + " rows " + std::to_string(band.first) + ".." +
                     std::to_string(band.end));
        expect_rows_of(whole, rasterize_vector_stroke(c.path, stroke, VectorRasterOptions{kRowsClip, band}), band);
        const std::optional<CoverageBuffer> half_rows =
            render_detail::centre_stroke_outside_fill(c.path, stroke, VectorRasterOptions{kRowsClip, band});
        ASSERT_EQ(half_rows.has_value(), half.has_value());
        if (half) expect_rows_of(*half, *half_rows, band);
      }
    }
  }
}

LayerStyleGradient rows_gradient(bool align) {
  LayerStyleGradient gradient;
  gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                          GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
  gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 0.4f, 0.5f}};
  gradient.angle = 30;
  gradient.align = align;
  gradient.dither = true;
  return gradient;
}

VectorShapeContent rows_shape(VectorPath path, double width, std::uint8_t alignment) {
  VectorShapeContent content;
  content.path = std::move(path);
  content.fill.color = {200, 40, 10};
  content.stroke.enabled = true;
  content.stroke.width = width;
  content.stroke.alignment = alignment;
  content.stroke.content.color = {20, 30, 160};
  content.stroke.opacity = 0.8;
  return content;
}

// The rows of a shape are those of its drawing, a gradient fill spanning the drawing's bounds.
TEST(RasterRows, ShapeRowsAreTheDrawingsRows) {
  std::vector<std::pair<std::string, VectorShapeContent>> shapes;
  for (const RowsPath& c : rows_paths()) {
    if (c.path.empty()) continue;
    for (const std::uint8_t alignment : {0, 1, 2}) {
      VectorShapeContent content = rows_shape(c.path, alignment == 1 ? 2.5 : 3.5, alignment);
      shapes.emplace_back(std::string(c.name) + " alignment " + std::to_string(alignment), content);
      content.fill.kind = VectorFillKind::gradient;
      content.fill.gradient = rows_gradient(true);
      content.stroke.content.kind = VectorFillKind::gradient;
      content.stroke.content.gradient = rows_gradient(false);
      shapes.emplace_back(std::string(c.name) + " gradients, alignment " + std::to_string(alignment), content);
    }
  }
  for (const auto& [name, content] : shapes) {
    Layer layer(1, "shape", PixelBuffer());
    layer.set_vector_shape(content);
    Layer drawn = layer;
    update_vector_shape_raster(drawn, kRowsClip, nullptr);
    const Rect bounds = drawn.bounds();
    const PixelBuffer& drawing = std::as_const(drawn).pixels();
    for (const RasterRows band : kBands) {
      SCOPED_TRACE(name + " rows " + std::to_string(band.first) + ".." + std::to_string(band.end));
      const std::optional<ShapeRasterResult> rows =
          vector_shape_raster_rows(layer, kRowsClip, nullptr, bounds, band);
      ASSERT_TRUE(rows.has_value());
      if (!rows->bounds.empty()) {
        EXPECT_GE(rows->bounds.y, band.first);
        EXPECT_LE(rows->bounds.y + rows->bounds.height, band.end);
      }
      int differing = 0;
      for (int y = std::max(band.first, bounds.y); y < std::min(band.end, bounds.y + bounds.height); ++y) {
        for (int x = kRowsClip.x; x < kRowsClip.x + kRowsClip.width; ++x) {
          const std::uint8_t* want = bounds.contains(x, y) ? drawing.pixel(x - bounds.x, y - bounds.y) : nullptr;
          const std::uint8_t* got =
              rows->bounds.contains(x, y) ? rows->image.pixel(x - rows->bounds.x, y - rows->bounds.y) : nullptr;
          for (int channel = 0; channel < 4; ++channel) {
            if ((want ? want[channel] : 0) != (got ? got[channel] : 0)) {
              ++differing;
              break;
            }
          }
        }
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

// Shapes whose rows depend on other rows, or on bounds the rows do not show, are refused.
TEST(RasterRows, ShapesWhoseRowsAreNotTheirOwnAreRefused) {
  const VectorShapeContent plain = rows_shape(rows_paths()[0].path, 2, 1);
  std::vector<VectorShapeContent> refused(5, plain);
  refused[0].feather = 2;
  refused[1].invert = true;
  refused[2].density = 128;
  refused[3].stroke.content.kind = VectorFillKind::gradient;
  refused[3].stroke.content.gradient = rows_gradient(true);
  refused[4].parts.resize(1);
  const RasterRows band{0, 10};
  Layer layer(1, "shape", PixelBuffer());
  layer.set_vector_shape(plain);
  EXPECT_TRUE(vector_shape_raster_rows(layer, kRowsClip, nullptr, kRowsClip, band).has_value());
  for (std::size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    layer.set_vector_shape(refused[i]);
    EXPECT_FALSE(vector_shape_raster_rows(layer, kRowsClip, nullptr, kRowsClip, band).has_value());
  }
  EXPECT_FALSE(vector_shape_raster_rows(Layer(2, "pixels", PixelBuffer()), kRowsClip, nullptr, kRowsClip, band)
                   .has_value());
}

}  // namespace
}  // namespace kestro
