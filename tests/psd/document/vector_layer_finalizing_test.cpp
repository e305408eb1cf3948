// Shape layers read with their pixels: stored pixels that are exactly the engine's drawing of
// a shape whose stroke is drawn apart from its fill take that drawing, with the fill and the
// stroke apart; any other pixels, one byte off or a transparent pixel wider, are shown as
// stored, without them. The check is made on reading for a layer a render draws with its
// fill and stroke apart, and otherwise left until settle_shape_drawing(s).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/layer.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "psd/document/vector_layer_finalizing.h"
#include "vector/path_builders.h"
#include "vector/shape_raster.h"

namespace kestro::psd {
namespace {

constexpr int kFinalizingWidth = 64;
constexpr int kFinalizingHeight = 56;
constexpr RgbColor kFinalizingFill{200, 40, 10};
constexpr RgbColor kFinalizingStroke{20, 30, 160};

VectorShapeContent finalizing_shape(PathSubpath outline, double width, std::uint8_t alignment) {
  VectorShapeContent content;
  content.path.subpaths = {std::move(outline)};
  store_path_coordinates(content.path, kFinalizingWidth, kFinalizingHeight);
  content.fill.color = kFinalizingFill;
  content.stroke.enabled = true;
  content.stroke.width = width;
  content.stroke.alignment = alignment;
  content.stroke.content.color = kFinalizingStroke;
  return content;
}

LayerStyleGradient finalizing_gradient(bool align) {
  LayerStyleGradient gradient;
  gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                          GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
  gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  gradient.angle = 30;
  gradient.align = align;
  return gradient;
}

// A rectangle on whole pixels, (10, 8) to (50, 44), stroked 2 pixels wide along its outline:
// every pixel of it is covered whole or not at all.
VectorShapeContent whole_pixel_rectangle() {
  PathSubpath rectangle;
  rectangle.anchors = {kestro::test::corner(10, 8), kestro::test::corner(50, 8), kestro::test::corner(50, 44),
                       kestro::test::corner(10, 44)};
  return finalizing_shape(std::move(rectangle), 2, 1);
}

struct FinalizingShape {
  const char* name;
  VectorShapeContent content;
  bool clear_top_row = false;  // the drawing's top row is transparent
};

std::vector<FinalizingShape> finalizing_shapes() {
  std::vector<FinalizingShape> shapes{
      {"whole-pixel rectangle, centre stroke", whole_pixel_rectangle()},
      {"ellipse, inside stroke", finalizing_shape(kestro::test::ellipse(7.3, 5.6, 55.2, 47.8), 3, 0)},
      {"ellipse, outside stroke, gradient fill", finalizing_shape(kestro::test::ellipse(8.6, 6.1, 52.8, 46.5), 2.5, 2)},
      {"ellipse, thin dashed centre stroke", finalizing_shape(kestro::test::ellipse(6.2, 4.9, 56.3, 49.7), 1.5, 1)},
      {"ellipse, aligned gradient stroke", finalizing_shape(kestro::test::ellipse(9.4, 7.7, 52.7, 47.3), 3.5, 1)},
      // Drawings whose edge rows and columns are transparent: the stroke around the fill
      // shows not at all.
      {"ellipse, faint outside stroke", finalizing_shape(kestro::test::ellipse(8.2, 6.4, 53.3, 47.7), 2.5, 2)},
      {"ellipse, stroke of a clear gradient", finalizing_shape(kestro::test::ellipse(7.9, 6.8, 54.5, 47), 3, 1)},
  };
  shapes[2].content.fill.kind = VectorFillKind::gradient;
  shapes[2].content.fill.gradient = finalizing_gradient(true);
  shapes[3].content.stroke.dash_pattern = {4, 2};
  shapes[4].content.stroke.content.kind = VectorFillKind::gradient;
  shapes[4].content.stroke.content.gradient = finalizing_gradient(true);
  shapes[5].content.stroke.opacity = 0.001;
  shapes[6].content.stroke.content.kind = VectorFillKind::gradient;
  shapes[6].content.stroke.content.gradient = finalizing_gradient(false);
  for (GradientAlphaStop& stop : shapes[6].content.stroke.content.gradient.alpha_stops) stop.opacity = 0;
  shapes[5].clear_top_row = shapes[6].clear_top_row = true;
  return shapes;
}

// The shape layer as the engine draws it.
Layer drawn_shape_layer(const VectorShapeContent& content) {
  Layer layer(1, "Shape", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(content);
  update_vector_shape_raster(layer, Rect::from_size(kFinalizingWidth, kFinalizingHeight), nullptr);
  return layer;
}

// How a read layer comes to be checked.
enum class Checked {
  later,              // read alone and unchecked; checked by settle_shape_drawings
  for_an_overlay,     // with a colour overlay: checked on reading
  for_a_clipped_one,  // with a layer clipped to it: checked on reading
};

// The shape layer of a file holding `layer` with the given pixels, as the check leaves it.
Layer stored_and_read(const Layer& layer, const PixelBuffer& pixels, Rect bounds,
                      Checked checked = Checked::later) {
  Document document(kFinalizingWidth, kFinalizingHeight, PixelFormat::rgb8());
  Layer stored = layer;
  stored.set_pixels(pixels);
  stored.set_bounds(bounds);
  if (checked == Checked::for_an_overlay) {
    LayerColorOverlay overlay;
    overlay.enabled = true;
    overlay.opacity = 0.5f;
    stored.layer_style().color_overlays.push_back(overlay);
    stored.layer_style().enabled = true;
  }
  document.add_layer(std::move(stored));
  if (checked == Checked::for_a_clipped_one) {
    Layer clipped(2, "Clipped", PixelBuffer(4, 4, PixelFormat::rgba8()));
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
  }
  Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
  EXPECT_EQ(read.layers().size(), checked == Checked::for_a_clipped_one ? 2u : 1u);
  if (checked == Checked::later) {
    settle_shape_drawings(read);
  } else {
    EXPECT_FALSE(shape_drawing_unchecked(read.layers().at(0))) << "checked on reading";
  }
  return read.layers().at(0);
}

std::string finalizing_status(const Layer& layer) {
  const auto found = layer.metadata().find("kestro.vector.raster_status");
  return found == layer.metadata().end() ? "" : found->second;
}

bool same_bytes(const PixelBuffer& a, const PixelBuffer& b) {
  return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
         std::ranges::equal(a.const_bytes(), b.const_bytes());
}

std::vector<std::uint8_t> rgba(RgbColor c) { return {c.r, c.g, c.b, 255}; }

std::vector<std::uint8_t> pixel_bytes(const PixelBuffer& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(VectorLayerFinalizing, TheEnginesOwnDrawingIsTakenWithFillAndStrokeApart) {
  const std::pair<const char*, Checked> ways[] = {{"checked later", Checked::later},
                                                  {"with an overlay", Checked::for_an_overlay},
                                                  {"with a clipped layer", Checked::for_a_clipped_one}};
  for (const FinalizingShape& shape : finalizing_shapes()) {
    for (const auto& [way, checked] : ways) {
      SCOPED_TRACE(std::string(shape.name) + ", " + way);
      const Layer drawn = drawn_shape_layer(shape.content);
      if (shape.clear_top_row) {
        const std::span<const std::uint8_t> top = drawn.pixels().row(0);
        for (std::size_t x = 3; x < top.size(); x += 4) ASSERT_EQ(top[x], 0) << x / 4;
      }
      const Layer read = stored_and_read(drawn, drawn.pixels(), drawn.bounds(), checked);
      EXPECT_FALSE(shape_drawing_unchecked(read));
      EXPECT_EQ(finalizing_status(read), "kestro_raster");
      EXPECT_EQ(read.bounds(), drawn.bounds());
      EXPECT_TRUE(same_bytes(read.pixels(), drawn.pixels()));
      ASSERT_TRUE(read.vector_shape());
      const VectorShapeContent& want = *drawn.vector_shape();
      const VectorShapeContent& got = *read.vector_shape();
      EXPECT_FALSE(got.fill_raster.empty());
      EXPECT_FALSE(got.stroke_raster.empty());
      EXPECT_TRUE(same_bytes(got.fill_raster, want.fill_raster));
      EXPECT_TRUE(same_bytes(got.stroke_raster, want.stroke_raster));
    }
  }
}

// Read alone, the engine's drawing is left unchecked: the layer is as the file stored it,
// and checking it later takes the drawing; a copy checked as it was takes the same shape part.
TEST(VectorLayerFinalizing, AShapeNoRenderDrawsApartIsLeftUncheckedUntilAsked) {
  const Layer drawn = drawn_shape_layer(whole_pixel_rectangle());
  Document document(kFinalizingWidth, kFinalizingHeight, PixelFormat::rgb8());
  document.add_layer(drawn);
  const Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
  ASSERT_EQ(read.layers().size(), 1u);
  const Layer& as_read = read.layers()[0];
  ASSERT_TRUE(shape_drawing_unchecked(as_read));
  EXPECT_EQ(finalizing_status(as_read), "psd_raster_preview");
  EXPECT_TRUE(same_bytes(as_read.pixels(), drawn.pixels()));
  EXPECT_TRUE(as_read.vector_shape()->fill_raster.empty());
  EXPECT_TRUE(as_read.vector_shape()->stroke_raster.empty());

  Layer checked = as_read;
  Layer copy = as_read;
  ASSERT_TRUE(settle_shape_drawing(checked, Rect::from_size(kFinalizingWidth, kFinalizingHeight), nullptr));
  EXPECT_FALSE(settle_shape_drawing(checked, Rect::from_size(kFinalizingWidth, kFinalizingHeight), nullptr));
  EXPECT_EQ(finalizing_status(checked), "kestro_raster");
  EXPECT_TRUE(same_bytes(checked.vector_shape()->fill_raster, drawn.vector_shape()->fill_raster));
  EXPECT_TRUE(same_bytes(checked.vector_shape()->stroke_raster, drawn.vector_shape()->stroke_raster));
  copy_shape_drawing_check(checked, copy);
  EXPECT_FALSE(shape_drawing_unchecked(copy));
  EXPECT_EQ(finalizing_status(copy), "kestro_raster");
  EXPECT_EQ(copy.vector_shape(), checked.vector_shape());
}

// A read's budget gives the answers a read that checked every shape at once gives: the same
// shapes take the drawing, and the same budgets refuse the file. The reference is the same
// file with an overlay drawn on every shape, which the read checks at once, in order; the
// other file's overlays are switched off. A shape the file stores no pixels for, drawn on
// reading, stands among them.
TEST(VectorLayerFinalizing, TheReadBudgetAnswersAsWhenEveryShapeIsCheckedAtOnce) {
  const auto file = [](bool overlays_drawn) {
    Document document(kFinalizingWidth, kFinalizingHeight, PixelFormat::rgb8());
    const std::vector<FinalizingShape> shapes = finalizing_shapes();
    for (int i = 0; i < 6; ++i) {
      Layer layer = drawn_shape_layer(shapes[std::size_t(i % 3)].content);
      if (i == 2) layer.set_pixels(PixelBuffer());  // drawn from its data on reading
      LayerColorOverlay overlay;
      overlay.enabled = overlays_drawn;
      overlay.opacity = 0.5f;
      layer.layer_style().color_overlays.push_back(overlay);
      layer.layer_style().enabled = true;
      document.add_layer(std::move(layer));
    }
    return DocumentIo::write_layered_rgb8(document, {});
  };
  const auto outcome = [](const std::vector<std::uint8_t>& bytes, std::uint64_t budget, bool settle) {
    ReadOptions options;
    options.memory_budget = budget;
    try {
      Document read = DocumentIo::read(bytes, options);
      if (settle) settle_shape_drawings(read);
      std::string statuses;
      for (const Layer& layer : read.layers()) statuses += finalizing_status(layer) + " ";
      return statuses;
    } catch (const std::exception& e) {
      return std::string("refused: ") + e.what();
    }
  };
  const std::vector<std::uint8_t> at_once = file(true);
  const std::vector<std::uint8_t> later = file(false);
  // The least budget the file opens with, then budgets from there on.
  std::uint64_t low = 1'000, high = 4'000'000;
  while (high - low > 256) {
    const std::uint64_t middle = (low + high) / 2;
    (outcome(at_once, middle, false).starts_with("refused") ? low : high) = middle;
  }
  std::set<std::string> seen;
  for (std::uint64_t budget = low - 2'048; budget <= low + 96'000; budget += 1'536) {
    SCOPED_TRACE(budget);
    const std::string want = outcome(at_once, budget, false);
    EXPECT_EQ(outcome(later, budget, true), want);
    seen.insert(want);
  }
  // Budgets that refuse the file, that hold every drawing, and that hold some of them.
  EXPECT_GE(seen.size(), 3u);
}

// The whole-pixel rectangle worked out by hand: its drawing spans (9, 7) to (51, 45); the
// stroke is the ring of the outer two pixels, the fill all but the outermost one, and the
// stroke covers the fill where they meet.
TEST(VectorLayerFinalizing, TheTakenFillAndStrokeAreTheShapesOwn) {
  const Layer drawn = drawn_shape_layer(whole_pixel_rectangle());
  const Layer read = stored_and_read(drawn, drawn.pixels(), drawn.bounds());
  ASSERT_EQ(read.bounds(), (Rect{9, 7, 42, 38}));
  ASSERT_EQ(finalizing_status(read), "kestro_raster");
  const VectorShapeContent& shape = *read.vector_shape();
  ASSERT_EQ(shape.fill_raster.width(), 42);
  ASSERT_EQ(shape.fill_raster.height(), 38);
  ASSERT_EQ(shape.stroke_raster.width(), 42);
  ASSERT_EQ(shape.stroke_raster.height(), 38);
  const std::vector<std::uint8_t> clear{0, 0, 0, 0};
  int checked = 0;
  for (int y = 0; y < 38; ++y) {
    for (int x = 0; x < 42; ++x) {
      const bool filled = x >= 1 && x < 41 && y >= 1 && y < 37;
      const bool stroked = !(x >= 2 && x < 40 && y >= 2 && y < 36);
      ASSERT_EQ(pixel_bytes(shape.fill_raster, x, y), filled ? rgba(kFinalizingFill) : clear) << x << ", " << y;
      ASSERT_EQ(pixel_bytes(shape.stroke_raster, x, y), stroked ? rgba(kFinalizingStroke) : clear) << x << ", " << y;
      ASSERT_EQ(pixel_bytes(read.pixels(), x, y), stroked ? rgba(kFinalizingStroke) : rgba(kFinalizingFill))
          << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 42 * 38);
}

// The red of the first pixel of a row that is not all zeros, one level off.
PixelBuffer one_byte_off(const PixelBuffer& pixels, int row) {
  PixelBuffer changed = pixels;
  const std::span<std::uint8_t> bytes = changed.row(row);
  std::size_t at = 0;
  while (at + 4 < bytes.size() && std::all_of(&bytes[at], &bytes[at] + 4, [](std::uint8_t b) { return b == 0; })) {
    at += 4;
  }
  bytes[at] ^= 1;
  return changed;
}

// The pixels inside a transparent border one pixel wide, as Photoshop stores a shape.
PixelBuffer with_clear_border(const PixelBuffer& pixels) {
  PixelBuffer wider(pixels.width() + 2, pixels.height() + 2, PixelFormat::rgba8());
  for (int y = 0; y < pixels.height(); ++y) {
    std::ranges::copy(pixels.row(y), wider.row(y + 1).begin() + 4);
  }
  return wider;
}

// The pixels without their last row.
PixelBuffer without_last_row(const PixelBuffer& pixels) {
  PixelBuffer shorter(pixels.width(), pixels.height() - 1, PixelFormat::rgba8());
  for (int y = 0; y < shorter.height(); ++y) std::ranges::copy(pixels.row(y), shorter.row(y).begin());
  return shorter;
}

TEST(VectorLayerFinalizing, OtherPixelsAreShownAsStored) {
  struct Change {
    const char* name;
    std::function<std::pair<PixelBuffer, Rect>(const PixelBuffer&, Rect)> apply;
  };
  const Change changes[] = {
      {"a byte off in the first row",
       [](const PixelBuffer& p, Rect b) { return std::pair{one_byte_off(p, 0), b}; }},
      {"a byte off in the middle row",
       [](const PixelBuffer& p, Rect b) { return std::pair{one_byte_off(p, p.height() / 2), b}; }},
      {"a byte off in the last row",
       [](const PixelBuffer& p, Rect b) { return std::pair{one_byte_off(p, p.height() - 1), b}; }},
      {"a transparent pixel around",
       [](const PixelBuffer& p, Rect b) {
         return std::pair{with_clear_border(p), Rect{b.x - 1, b.y - 1, b.width + 2, b.height + 2}};
       }},
      {"the last row left out",
       [](const PixelBuffer& p, Rect b) {
         return std::pair{without_last_row(p), Rect{b.x, b.y, b.width, b.height - 1}};
       }},
  };
  for (const FinalizingShape& shape : finalizing_shapes()) {
    const Layer drawn = drawn_shape_layer(shape.content);
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(shape.name) + ": " + change.name);
      const auto [pixels, bounds] = change.apply(drawn.pixels(), drawn.bounds());
      ASSERT_FALSE(same_bytes(pixels, drawn.pixels()) && bounds == drawn.bounds());
      const Layer read = stored_and_read(drawn, pixels, bounds);
      EXPECT_EQ(finalizing_status(read), "psd_raster_preview");
      EXPECT_EQ(read.bounds(), bounds);
      EXPECT_TRUE(same_bytes(read.pixels(), pixels));
      ASSERT_TRUE(read.vector_shape());
      EXPECT_EQ(read.vector_shape()->path, shape.content.path);
      EXPECT_TRUE(read.vector_shape()->fill_raster.empty());
      EXPECT_TRUE(read.vector_shape()->stroke_raster.empty());
    }
  }
}

}  // namespace
}  // namespace kestro::psd
