// Shape layers read with their pixels: stored pixels are shown as stored, and where they are
// exactly the engine's drawing of a shape whose stroke is drawn apart from its fill (a file this
// engine wrote), a render takes that drawing's fill and stroke apart; any other pixels, one byte
// off or a transparent pixel wider, are shown as stored without them. A mark the engine leaves
// on its drawings takes the pixels it was made for without drawing them, also for a drawing held
// otherwise than whole (a fill showing around its outline, an outline reaching past the area the
// drawing is held over); without the mark such pixels are shown as stored, and nothing is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/layer.h"
#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "psd/document/engine_drawing_mark.h"
#include "psd/document/vector_layer_finalizing.h"
#include "vector/path_builders.h"
#include "vector/shape_apart_images.h"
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
};

std::vector<FinalizingShape> finalizing_shapes() {
  std::vector<FinalizingShape> shapes{
      {"whole-pixel rectangle, centre stroke", whole_pixel_rectangle()},
      {"ellipse, inside stroke", finalizing_shape(kestro::test::ellipse(7.3, 5.6, 55.2, 47.8), 3, 0)},
      {"ellipse, outside stroke, gradient fill", finalizing_shape(kestro::test::ellipse(8.6, 6.1, 52.8, 46.5), 2.5, 2)},
      {"ellipse, thin dashed centre stroke", finalizing_shape(kestro::test::ellipse(6.2, 4.9, 56.3, 49.7), 1.5, 1)},
      {"ellipse, aligned gradient stroke", finalizing_shape(kestro::test::ellipse(9.4, 7.7, 52.7, 47.3), 3.5, 1)},
      // Strokes that show not at all around the fill.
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

// The shape layer of a file holding `layer` with the given pixels, as read; with a colour
// overlay (which a render draws on the fill apart from the stroke) when asked.
Layer stored_and_read(const Layer& layer, const PixelBuffer& pixels, Rect bounds, bool overlay = false) {
  Document document(kFinalizingWidth, kFinalizingHeight, PixelFormat::rgb8());
  Layer stored = layer;
  stored.set_pixels(pixels);
  stored.set_bounds(bounds);
  if (overlay) {
    LayerColorOverlay effect;
    effect.enabled = true;
    effect.opacity = 0.5f;
    stored.layer_style().color_overlays.push_back(effect);
    stored.layer_style().enabled = true;
  }
  document.add_layer(std::move(stored));
  Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
  EXPECT_EQ(read.layers().size(), 1u);
  return read.layers().at(0);
}

const Rect kFinalizingCanvas{0, 0, kFinalizingWidth, kFinalizingHeight};

std::shared_ptr<const ShapeApartImages> apart(const Layer& layer) {
  return vector_shape_apart_images(layer, kFinalizingCanvas, nullptr);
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
  for (const FinalizingShape& shape : finalizing_shapes()) {
    for (const bool overlay : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (overlay ? ", with an overlay" : ""));
      const Layer drawn = drawn_shape_layer(shape.content);
      const Layer read = stored_and_read(drawn, drawn.pixels(), drawn.bounds(), overlay);
      EXPECT_EQ(read.bounds(), drawn.bounds());
      EXPECT_TRUE(same_bytes(read.pixels(), drawn.pixels()));
      ASSERT_TRUE(read.vector_shape());
      const std::shared_ptr<const ShapeApartImages> want = apart(drawn);
      const std::shared_ptr<const ShapeApartImages> got = apart(read);
      ASSERT_TRUE(want);
      ASSERT_TRUE(got);
      EXPECT_TRUE(same_bytes(got->fill, want->fill));
      EXPECT_TRUE(same_bytes(got->stroke, want->stroke));
    }
  }
}

// The file of a shape the engine drew, with its mark's key made another (which a read keeps as
// an unknown block), as another program that keeps the rest of the file writes it.
std::vector<std::uint8_t> with_mark_dropped(std::vector<std::uint8_t> file) {
  const std::string key = kEngineDrawingKey;
  for (auto at = file.begin(); (at = std::search(at, file.end(), key.begin(), key.end())) != file.end(); ++at) {
    at[3] = 'X';
  }
  return file;
}

// A drawing the engine holds otherwise than whole is taken on reading by its mark: an inverted
// outline (the file holds the fill over the whole canvas, the drawing only what the outline
// reaches and the colour around it), a fill without an outline, a first shape that subtracts and
// an outline reaching past the area held near the canvas. Without the mark the stored pixels
// are shown as they are, as the file holds them, and the shape is not drawn (before, every such
// shape was drawn on reading to be compared with the stored pixels).
TEST(VectorLayerFinalizing, ADrawingHeldOtherwiseThanWholeIsTakenByItsMarkAlone) {
  VectorShapeContent inverted = finalizing_shape(kestro::test::ellipse(12.3, 9.6, 40.2, 38.8), 2, 1);
  inverted.invert = true;
  VectorShapeContent fill = finalizing_shape(kestro::test::ellipse(12.3, 9.6, 40.2, 38.8), 2, 1);
  fill.path = VectorPath{};
  fill.stroke.enabled = false;
  VectorShapeContent subtracting = finalizing_shape(kestro::test::ellipse(14.1, 8.2, 44.6, 40.3), 2, 1);
  subtracting.path.subpaths.front().operation = 2;
  VectorShapeContent large = finalizing_shape(kestro::test::ellipse(-400.5, -300.25, 600.75, 500.5), 3, 1);
  const std::vector<FinalizingShape> shapes{{"an inverted outline", inverted},
                                            {"a fill without an outline", fill},
                                            {"a first shape that subtracts", subtracting},
                                            {"an outline reaching past the area", large}};
  for (const FinalizingShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Layer drawn = drawn_shape_layer(shape.content);
    Document document(kFinalizingWidth, kFinalizingHeight, PixelFormat::rgb8());
    document.add_layer(drawn);
    const std::vector<std::uint8_t> file = DocumentIo::write_layered_rgb8(document, {});
    const Document read = DocumentIo::read(file, {});
    const Layer& layer = read.layers().at(0);
    EXPECT_EQ(finalizing_status(layer), "kestro_raster");
    // Over its area; the large shape is held a little past it too, for the first moves.
    const Rect area = drawn.vector_shape()->raster_area;
    EXPECT_TRUE(same_bytes(path_raster_pixels_over(shape_image_raster(layer), area),
                           path_raster_pixels_over(shape_image_raster(drawn), area)));
    EXPECT_EQ(layer.vector_shape()->raster_area, drawn.vector_shape()->raster_area);
    EXPECT_EQ(layer.vector_shape()->raster_beyond, drawn.vector_shape()->raster_beyond);

    // The pixels the file stores: the whole drawing over the canvas (and a little past it).
    const std::vector<std::uint8_t> unmarked = with_mark_dropped(file);
    ASSERT_NE(unmarked, file);
    const Document plain = DocumentIo::read(unmarked, {});
    const Layer& stored = plain.layers().at(0);
    EXPECT_EQ(finalizing_status(stored), "psd_raster_preview");
    ASSERT_TRUE(stored.vector_shape());
    EXPECT_TRUE(stored.vector_shape()->raster_area.empty());
    const Layer whole = layer_with_whole_shape_drawing(layer, kFinalizingCanvas);
    EXPECT_TRUE(same_bytes(path_raster_pixels_over(shape_image_raster(stored), kFinalizingCanvas),
                           path_raster_pixels_over(PathRaster{kFinalizingCanvas, whole.bounds(), whole.pixels(), {}},
                                                   kFinalizingCanvas)));
  }
}

// The whole-pixel rectangle worked out by hand: its drawing spans (9, 7) to (51, 45); the
// stroke is the ring of the outer two pixels, the fill all but the outermost one, and the
// stroke covers the fill where they meet.
TEST(VectorLayerFinalizing, TheTakenFillAndStrokeAreTheShapesOwn) {
  const Layer drawn = drawn_shape_layer(whole_pixel_rectangle());
  const Layer read = stored_and_read(drawn, drawn.pixels(), drawn.bounds());
  ASSERT_EQ(read.bounds(), (Rect{9, 7, 42, 38}));
  const std::shared_ptr<const ShapeApartImages> images = apart(read);
  ASSERT_TRUE(images);
  const ShapeApartImages& shape = *images;
  ASSERT_EQ(shape.fill.width(), 42);
  ASSERT_EQ(shape.fill.height(), 38);
  ASSERT_EQ(shape.stroke.width(), 42);
  ASSERT_EQ(shape.stroke.height(), 38);
  const std::vector<std::uint8_t> clear{0, 0, 0, 0};
  int checked = 0;
  for (int y = 0; y < 38; ++y) {
    for (int x = 0; x < 42; ++x) {
      const bool filled = x >= 1 && x < 41 && y >= 1 && y < 37;
      const bool stroked = !(x >= 2 && x < 40 && y >= 2 && y < 36);
      ASSERT_EQ(pixel_bytes(shape.fill, x, y), filled ? rgba(kFinalizingFill) : clear) << x << ", " << y;
      ASSERT_EQ(pixel_bytes(shape.stroke, x, y), stroked ? rgba(kFinalizingStroke) : clear) << x << ", " << y;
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
  // A transparent pixel around the drawing still holds all of it, as drawn: a render takes it as
  // the drawing (its look is the same).
  struct Change {
    const char* name;
    std::function<std::pair<PixelBuffer, Rect>(const PixelBuffer&, Rect)> apply;
    bool the_drawing = false;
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
       },
       true},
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
      EXPECT_EQ(bool(apart(read)), change.the_drawing);
    }
  }
}

// A file marks a shape whose pixels the engine drew as that drawing, and reading takes the
// pixels the mark was made for as they are, without drawing the shape: pixels one level off the
// drawing but held as the drawing come back as written. With the mark not matching what was
// read, a shape's stored pixels are shown as stored, and a shape drawn from its data (a density,
// a feather) is drawn afresh.
TEST(VectorLayerFinalizing, AMarkTakesThePixelsItWasMadeFor) {
  VectorShapeContent feathered = finalizing_shape(kestro::test::ellipse(9.3, 7.6, 50.2, 45.8), 2, 1);
  feathered.density = 128;
  feathered.feather = 2.5;
  VectorShapeContent inverted = finalizing_shapes()[1].content;
  inverted.invert = true;
  inverted.density = 200;
  const std::vector<FinalizingShape> shapes{
      {"ellipse, inside stroke", finalizing_shapes()[1].content},
      {"density 128 feathered 2.5", feathered},
      {"inverted, density 200", inverted},
  };
  for (const FinalizingShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Layer drawn = drawn_shape_layer(shape.content);
    ASSERT_FALSE(drawn.pixels().empty());
    Layer held = drawn;
    held.pixels().pixel(drawn.pixels().width() / 2, drawn.pixels().height() / 2)[0] ^= 1;
    VectorShapeContent content = *held.vector_shape();
    content.drawn_pixels = held.pixel_revision();
    held.set_vector_shape(std::move(content));
    Document document(kFinalizingWidth, kFinalizingHeight, PixelFormat::rgb8());
    document.add_layer(held);
    std::vector<std::uint8_t> file = DocumentIo::write_layered_rgb8(document, {});

    const Document read = DocumentIo::read(file, {});
    const Layer& taken = read.layers().at(0);
    EXPECT_EQ(finalizing_status(taken), "kestro_raster");
    EXPECT_EQ(taken.bounds(), held.bounds());
    EXPECT_TRUE(same_bytes(taken.pixels(), held.pixels()));
    EXPECT_EQ(taken.vector_shape()->raster_area, held.vector_shape()->raster_area);
    EXPECT_EQ(taken.vector_shape()->raster_beyond, held.vector_shape()->raster_beyond);

    // The mark's last byte (of its digest) changed.
    const std::string key = "kvdr";
    const auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
    ASSERT_NE(at, file.end());
    const std::size_t payload = std::size_t(at - file.begin()) + 8;
    ASSERT_LT(payload + 64, file.size());
    file[payload + 63] ^= 0x5A;
    const Document reread = DocumentIo::read(file, {});
    const Layer& other = reread.layers().at(0);
    const Layer& want = vector_shape_drawn_from_data(shape.content) ? drawn : held;
    EXPECT_EQ(other.bounds(), want.bounds());
    EXPECT_TRUE(same_bytes(other.pixels(), want.pixels()));
    EXPECT_EQ(finalizing_status(other), vector_shape_drawn_from_data(shape.content) ? "kestro_raster" : "psd_raster_preview");
  }
}

// A file holds a marked drawing as the layer holds it within its drawing's area, with its colour
// beyond laid over the canvas where that shows, and nothing past the area: a large stroked
// ellipse reaching past the area of a 64 x 56 canvas is written as what it holds within the area,
// and a fill of density 128 showing around its outline over the canvas as well; each reads back
// as what the document held.
TEST(VectorLayerFinalizing, AMarkedDrawingIsWrittenAsHeldWithinItsArea) {
  VectorShapeContent faint = finalizing_shape(kestro::test::ellipse(20.5, 10.25, 40.75, 30.5), 2, 1);
  faint.density = 128;
  const std::vector<FinalizingShape> shapes{
      {"past the area", finalizing_shape(kestro::test::ellipse(-400.5, -300.25, 600.75, 500.5), 3, 1)},
      {"density 128", faint},
  };
  for (const FinalizingShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Layer drawn = drawn_shape_layer(shape.content);
    const Rect area = drawn.vector_shape()->raster_area;
    const Rect held = intersect_rect(drawn.bounds(), area);
    const bool beyond_shows = drawn.vector_shape()->raster_beyond[3] != 0;
    ASSERT_EQ(beyond_shows, shape.content.density != 255);
    std::vector<Layer> layers{drawn};
    mark_engine_drawings(layers, kFinalizingCanvas);
    EXPECT_EQ(layers[0].bounds(), beyond_shows ? unite_rect(held, kFinalizingCanvas) : held);

    Document document(kFinalizingWidth, kFinalizingHeight, PixelFormat::rgb8());
    document.add_layer(drawn);
    const Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
    const Layer& taken = read.layers().at(0);
    EXPECT_EQ(finalizing_status(taken), "kestro_raster");
    EXPECT_EQ(taken.bounds(), held);
    EXPECT_TRUE(same_bytes(taken.pixels(), path_raster_pixels_over(shape_image_raster(drawn), held)));
  }
}

}  // namespace
}  // namespace kestro::psd
