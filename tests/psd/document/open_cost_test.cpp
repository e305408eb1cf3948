// Tests of the cost of opening a document's file: what open_cost counts of a document, kind by
// kind, is what a read of its file charges and keeps, and a read with that budget opens it.
#include "psd/document/open_cost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/layer_vector_mask.h"
#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/smart_filter_effects_store.h"
#include "model/smart_filter_stack.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "model/vector_layer.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/codec/file_bytes.h"
#include "psd/document/document_io.h"
#include "psd/layer_styles/pattern_blocks.h"
#include "psd/smart_objects/filter_effects_edit.h"
#include "psd/smart_objects/placed_layer_authoring.h"
#include "vector/path_builders.h"
#include "vector/shape_raster.h"

namespace kestro::psd {
namespace {

constexpr const char* kReadBudgetError = "PSD image data exceeds the memory budget of the read";
// A canvas whose sides are powers of two holds whole-pixel path points exactly.
constexpr int kCostWidth = 64;
constexpr int kCostHeight = 32;
constexpr std::uint64_t kCostCanvas = kCostWidth * kCostHeight;

PixelBuffer painted(int width, int height, PixelFormat format, std::uint8_t seed) {
  PixelBuffer pixels(width, height, format);
  const std::span<std::uint8_t> bytes = pixels.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(seed + i * 7 / 5);
  return pixels;
}

Layer costed_layer(Document& document, const std::string& name, Rect bounds, PixelFormat format) {
  Layer layer(document.allocate_layer_id(), name, painted(bounds.width, bounds.height, format, 31));
  layer.set_bounds(bounds);
  return layer;
}

LayerMask mask_of(Rect bounds, std::uint8_t density = 255, double feather = 0) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = painted(bounds.width, bounds.height, PixelFormat::gray8(), 90);
  mask.density = density;
  mask.feather = feather;
  return mask;
}

// The rectangle (x0, y0) to (x1, y1) as a path.
VectorPath rectangle(double x0, double y0, double x1, double y1) {
  VectorPath path;
  PathSubpath subpath;
  subpath.anchors = {kestro::test::corner(x0, y0), kestro::test::corner(x1, y0), kestro::test::corner(x1, y1), kestro::test::corner(x0, y1)};
  path.subpaths.push_back(std::move(subpath));
  return path;
}

LayerVectorMask vector_mask(VectorPath path, std::uint8_t density, double feather, bool invert = false) {
  LayerVectorMask mask;
  mask.path = std::move(path);
  mask.density = density;
  mask.feather = feather;
  mask.invert = invert;
  return mask;
}

// A shape layer as the engine draws it: a solid fill of the path.
Layer drawn_shape(Document& document, VectorPath path, std::uint8_t density) {
  Layer layer(document.allocate_layer_id(), "shape", PixelBuffer());
  VectorShapeContent shape;
  shape.path = std::move(path);
  shape.fill.color = {200, 60, 40};
  shape.density = density;
  layer.set_vector_shape(std::move(shape));
  layer.metadata()["kestro.vector.shape"] = "1";
  update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()), nullptr);
  return layer;
}

// An embedded smart object of `bytes` bytes of source, placed over the layer's bounds.
void place_source(Document& document, Layer& layer, const std::string& uuid, std::size_t bytes,
                  const SmartFilterStack* filters = nullptr) {
  if (document.metadata().smart_objects.find(uuid) == nullptr) {
    document.metadata().smart_objects.add_embedded(uuid, "source.psd", "8BPS",
                                                   std::make_shared<const std::vector<std::uint8_t>>(bytes, 7));
  }
  const Rect b = layer.bounds();
  SmartObjectPlacement placement;
  placement.source_uuid = uuid;
  placement.transform = {double(b.x), double(b.y), double(b.x + b.width), double(b.y), double(b.x + b.width),
                         double(b.y + b.height), double(b.x), double(b.y + b.height)};
  placement.width = b.width;
  placement.height = b.height;
  const std::string placed_uuid = "placed-" + std::to_string(layer.id());
  set_layer_smart_object_metadata(layer, placement, placed_uuid, "SoLd", "", "kestro_raster");
  UnknownPsdBlock block;
  block.key = "SoLd";
  block.payload = author_placed_layer_sold_payload(placement, placed_uuid, filters);
  layer.unknown_psd_blocks().push_back(std::move(block));
  mark_layer_smart_object_block_dirty(layer);
}

// A smart object filtered by a Gaussian blur whose mask covers the 20 x 10 layer, as a read of
// the file the engine writes for it gives it (the filter-effects record holds the filtered
// pixels and the mask over the layer's bounds).
Document smart_filter_document() {
  Document document(kCostWidth, kCostHeight, PixelFormat::rgb8());
  Layer layer = costed_layer(document, "filtered", {4, 4, 20, 10}, PixelFormat::rgba8());
  SmartFilterStack stack;
  SmartFilterEntry blur;
  blur.kind = 1;
  blur.filter_class = "GsnB";
  blur.settings = SmartFilterGaussianBlur{2.0};
  stack.entries.push_back(blur);
  stack.mask_linked = false;
  stack.mask_bounds = {4, 4, 20, 10};
  stack.mask = painted(20, 10, PixelFormat::gray8(), 77);
  place_source(document, layer, "source-1", 40, &stack);
  layer.set_smart_filter_stack(stack);
  std::optional<SmartFilterEffectsRecord> record =
      author_filter_effects_record(smart_object_placed_uuid(layer), layer.bounds(), layer.pixels(), layer.bounds(), stack);
  EXPECT_TRUE(record.has_value());
  SmartFilterEffectsBlock block;
  block.key = "FEid";
  block.version = 3;
  if (record) block.records.push_back(std::move(*record));
  document.metadata().smart_filter_effects.add_block(std::move(block));
  document.add_layer(std::move(layer));
  return DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
}

std::optional<Document> read_with(const std::vector<std::uint8_t>& file, std::uint64_t budget,
                                  ReadCharges* charges = nullptr) {
  ReadOptions options;
  options.memory_budget = budget;
  options.charges = charges;
  try {
    return DocumentIo::read(file, options);
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), kReadBudgetError);
    return std::nullopt;
  }
}

struct CostCase {
  const char* name;
  Document document;
  OpenCost cost;  // worked by hand, kind by kind
};

std::vector<CostCase> cost_cases() {
  std::vector<CostCase> cases;
  const auto base = [] { return Document(kCostWidth, kCostHeight, PixelFormat::rgb8()); };
  {
    // 3 bytes a pixel for the first, opaque layer covering the canvas; 4 for a layer without
    // transparency that stands elsewhere, and for a transparent one.
    Document document = base();
    document.add_layer(costed_layer(document, "Background", {0, 0, kCostWidth, kCostHeight}, PixelFormat::rgb8()));
    document.add_layer(costed_layer(document, "opaque, moved", {7, 9, 30, 20}, PixelFormat::rgb8()));
    document.add_layer(costed_layer(document, "transparent", {-5, 2, 25, 15}, PixelFormat::rgba8()));
    OpenCost cost;
    cost.layer_pixels = 3 * kCostCanvas + 4 * 600 + 4 * 375;
    cases.push_back({"an opaque background and layers beside it", std::move(document), cost});
  }
  {
    Document document = base();
    document.add_layer(costed_layer(document, "Background", {0, 0, kCostWidth, kCostHeight}, PixelFormat::rgba8()));
    OpenCost cost;
    cost.layer_pixels = 4 * kCostCanvas;
    cases.push_back({"a background with transparency", std::move(document), cost});
  }
  {
    // Written with a layer of one transparent pixel.
    OpenCost cost;
    cost.layer_pixels = 4;
    cases.push_back({"no layer", base(), cost});
  }
  {
    Document document = base();
    Layer masked = costed_layer(document, "masked", {0, 0, kCostWidth, kCostHeight}, PixelFormat::rgba8());
    masked.set_mask(mask_of({4, 4, 50, 30}));
    document.add_layer(std::move(masked));
    Layer group(document.allocate_layer_id(), "group", LayerKind::group);
    group.set_mask(mask_of({2, 3, 20, 10}));
    group.add_child(costed_layer(document, "inside", {1, 1, 10, 10}, PixelFormat::rgba8()));
    document.add_layer(std::move(group));
    OpenCost cost;
    cost.layer_pixels = 4 * kCostCanvas + 4 * 100;
    cost.masks = 1500 + 200;
    cases.push_back({"masks of a layer and a group", std::move(document), cost});
  }
  {
    // Mask data this long is written with a real user mask section, which names the mask plane
    // twice: the first is decoded to be dropped. The vector mask's path reaches (2, 3) to (43, 34)
    // and its feather of 1.5 can show three pixels further (box radii 1, 1, 1).
    Document document = base();
    Layer layer = costed_layer(document, "masked", {0, 0, kCostWidth, kCostHeight}, PixelFormat::rgba8());
    layer.set_mask(mask_of({4, 4, 50, 20}, 140, 2.5));
    layer.set_vector_mask(vector_mask(rectangle(2, 3, 42, 33), 200, 1.5));
    document.add_layer(std::move(layer));
    OpenCost cost;
    cost.layer_pixels = 4 * kCostCanvas;
    cost.masks = 1000;
    cost.vector_masks = (46 - -1) * (37 - 0);
    cost.work = std::max<std::uint64_t>(1000, kCostCanvas);
    cases.push_back({"a mask and a vector mask with densities and feathers", std::move(document), cost});
  }
  {
    // Written with the outline's coverage as its mask plane, decoded to be dropped; the raster
    // drawn on reading holds the path's reach (10, 5) to (41, 26) and a pixel around it.
    Document document = base();
    Layer layer = costed_layer(document, "vector masked", {0, 0, kCostWidth, kCostHeight}, PixelFormat::rgba8());
    layer.set_vector_mask(vector_mask(rectangle(10, 5, 40, 25), 160, 0));
    document.add_layer(std::move(layer));
    OpenCost cost;
    cost.layer_pixels = 4 * kCostCanvas;
    cost.vector_masks = 33 * 23;
    cost.work = kCostCanvas;
    cases.push_back({"a vector mask with a density", std::move(document), cost});
  }
  {
    // Past the canvas's top left corner, feathered by 3 (box radii 2, 2, 3): the reach (-10, -10)
    // to (21, 21) grows by the 7 pixels the blur can carry it.
    Document document = base();
    Layer group(document.allocate_layer_id(), "group", LayerKind::group);
    group.set_vector_mask(vector_mask(rectangle(-10, -10, 20, 20), 255, 3, true));
    group.add_child(costed_layer(document, "inside", {0, 0, 8, 8}, PixelFormat::rgba8()));
    document.add_layer(std::move(group));
    OpenCost cost;
    cost.layer_pixels = 4 * 64;
    cost.vector_masks = 45 * 45;
    cost.work = kCostCanvas;  // the raster drawn (the outline's coverage within the canvas is less)
    cases.push_back({"an inverted, feathered vector mask of a group past the canvas", std::move(document), cost});
  }
  {
    Document document = base();
    document.add_layer(costed_layer(document, "layer", {0, 0, 16, 16}, PixelFormat::rgba8()));
    document.add_channel(DocumentChannel(document.allocate_channel_id(), "Alpha 1", DocumentChannelKind::alpha,
                                         painted(kCostWidth, kCostHeight, PixelFormat::gray8(), 29)));
    OpenCost cost;
    cost.layer_pixels = 4 * 256;
    cost.channels = kCostCanvas;
    cost.work = kCostCanvas;
    cases.push_back({"a saved channel", std::move(document), cost});
  }
  {
    // One source shown by two layers counts once.
    Document document = base();
    Layer first = costed_layer(document, "first", {0, 0, 10, 10}, PixelFormat::rgba8());
    Layer second = costed_layer(document, "second", {20, 0, 10, 10}, PixelFormat::rgba8());
    place_source(document, first, "source-1", 40);
    place_source(document, second, "source-1", 40);
    document.add_layer(std::move(first));
    document.add_layer(std::move(second));
    OpenCost cost;
    cost.layer_pixels = 4 * 200;
    cost.sources = 40;
    cases.push_back({"an embedded source shown twice", std::move(document), cost});
  }
  {
    // The store holds what the kept pattern block gives.
    Document document = base();
    document.add_layer(costed_layer(document, "layer", {0, 0, 4, 4}, PixelFormat::rgba8()));
    PixelBuffer tile(3, 2, PixelFormat::rgba8());
    tile.clear(90);
    const PatternResource pattern{"p1", "One", tile, 0};
    UnknownPsdBlock block;
    block.key = "Patt";
    block.payload = serialize_patterns_block(std::vector<PatternResource>{pattern});
    document.metadata().psd_blocks.push_back(std::move(block));
    document.metadata().patterns.adopt(pattern);
    OpenCost cost;
    cost.layer_pixels = 4 * 16;
    cost.patterns = 4 * 6;
    cases.push_back({"a pattern", std::move(document), cost});
  }
  {
    OpenCost cost;
    cost.layer_pixels = 4 * 200;
    cost.sources = 40;
    cost.filter_masks = 200;
    cases.push_back({"a smart filter's mask", smart_filter_document(), cost});
  }
  {
    // The engine's drawing of a square of density 128 holds the square; its fill shows beyond
    // it over the canvas, which its record holds too, beside the outline's coverage as the mask
    // plane that carries the density (at most the square grown by 1 to the left and top, 2 to
    // the right and bottom).
    Document document = base();
    document.add_layer(drawn_shape(document, rectangle(8, 8, 24, 24), 128));
    OpenCost cost;
    cost.shape_drawings = 4 * 256;
    cost.work = 4 * kCostCanvas + 19 * 19;
    cases.push_back({"a shape of density 128", std::move(document), cost});
  }
  return cases;
}

// Every kind of thing an opened document keeps, in documents built to show each: open_cost
// counts the worked number, a read of the file written from the document (PSD and PSB)
// charges exactly that and opens with a budget of it, and refuses one byte less.
TEST(OpenCost, EachKindIsCountedAndChargedAsTheReadKeepsIt) {
  for (const CostCase& c : cost_cases()) {
    SCOPED_TRACE(c.name);
    const OpenCost counted = open_cost(c.document);
    EXPECT_EQ(counted.layer_pixels, c.cost.layer_pixels);
    EXPECT_EQ(counted.shape_drawings, c.cost.shape_drawings);
    EXPECT_EQ(counted.masks, c.cost.masks);
    EXPECT_EQ(counted.vector_masks, c.cost.vector_masks);
    EXPECT_EQ(counted.filter_masks, c.cost.filter_masks);
    EXPECT_EQ(counted.channels, c.cost.channels);
    EXPECT_EQ(counted.sources, c.cost.sources);
    EXPECT_EQ(counted.patterns, c.cost.patterns);
    EXPECT_EQ(counted.work, c.cost.work);
    const std::uint64_t budget = std::max(c.cost.kept(), c.cost.work);
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      WriteOptions write;
      write.psb = psb;
      const std::vector<std::uint8_t> file = DocumentIo::write_layered_rgb8(c.document, write);
      ReadCharges charges;
      const std::optional<Document> opened = read_with(file, budget, &charges);
      ASSERT_TRUE(opened.has_value()) << "refused with the budget the count gives";
      EXPECT_EQ(charges.kept, c.cost.kept());
      EXPECT_LE(charges.work, c.cost.work);
      // The opened document costs what it was read with.
      EXPECT_EQ(open_cost(*opened).kept(), c.cost.kept());
      if (c.cost.kept() > c.cost.work) {
        // Patterns that do not fit are left out with a warning; anything else that does not
        // fit refuses the file.
        const std::optional<Document> short_of_a_byte = read_with(file, c.cost.kept() - 1);
        if (c.cost.patterns == 0) {
          EXPECT_FALSE(short_of_a_byte.has_value()) << "opened with a byte less";
        } else if (short_of_a_byte) {
          EXPECT_TRUE(short_of_a_byte->metadata().patterns.empty());
        } else {
          ADD_FAILURE() << "refused for its patterns";
        }
      }
      // The writer refuses a file that a read with a byte less would not open.
      write.memory_budget = budget - 1;
      EXPECT_THROW(DocumentIo::write_layered_rgb8(c.document, write), std::runtime_error);
    }
  }
}

// A mark that does not hold for the pixels read (its digest's last byte changed) leaves the
// record's pixels to the layer, which the read charges as it keeps them: a fill of density 128
// holds what the document's drawing held (16 x 16 at 8, 8); an inverted fill, whose colour
// shows around its outline over the canvas, keeps the whole canvas its record holds, as stored.
// Either way the read charges what the opened document holds.
TEST(OpenCost, AReadChargesWhatItKeepsWhereAMarkDoesNotHold) {
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "inverted" : "density 128");
    Document document(kCostWidth, kCostHeight, PixelFormat::rgb8());
    document.add_layer(costed_layer(document, "under", {0, 0, kCostWidth, kCostHeight}, PixelFormat::rgba8()));
    Layer shape = drawn_shape(document, rectangle(8, 8, 24, 24), inverted ? 255 : 128);
    if (inverted) {
      VectorShapeContent content = *shape.vector_shape();
      content.invert = true;
      shape.set_vector_shape(std::move(content));
      update_vector_shape_raster(shape, Rect::from_size(kCostWidth, kCostHeight), nullptr);
    }
    document.add_layer(shape);
    std::vector<std::uint8_t> file = DocumentIo::write_layered_rgb8(document, {});
    const std::string key = "kvdr";
    const auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
    ASSERT_NE(at, file.end());
    file[std::size_t(at - file.begin()) + 8 + 63] ^= 0x5A;
    ReadCharges charges;
    const std::optional<Document> read = read_with(file, kDefaultReadBudgetBytes, &charges);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(charges.kept, open_cost(*read).kept());
    const Rect stored = inverted ? Rect{0, 0, kCostWidth, kCostHeight} : Rect{8, 8, 16, 16};
    EXPECT_EQ(charges.kept, 4 * std::uint64_t(kCostCanvas) + 4 * std::uint64_t(stored.width) * std::uint64_t(stored.height));
    const Layer& layer = read->layers().at(1);
    EXPECT_EQ(layer.bounds(), stored);
    const PixelBuffer shown = path_raster_pixels_over(shape_image_raster(shape), stored);
    EXPECT_TRUE(std::ranges::equal(layer.pixels().const_bytes(), shown.const_bytes()));
  }
}

// Generated documents
// ===================

// A seeded document of `width` x `height`: an opaque background, pixel layers with masks and
// feathered, dense or inverted vector masks, a masked group, and shapes of every kind (solid,
// stroked inside, centred and outside, gradient-filled, inverted, switched off, of a density,
// feathered) at every edge: inside, across each side, across a corner, over the whole canvas
// and parked clear of it. Half the shapes are drawn by the engine (their files carry the mark),
// half hold another program's pixels and are drawn from their data, or shown as stored, on
// reading. A shape that would take the document past three quarters of the default budget is
// left out.
Document generated_document(std::uint32_t seed, int width, int height) {
  std::mt19937 random(seed);
  const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Document document(width, height, PixelFormat::rgb8());
  document.add_pixel_layer("Background", painted(width, height, PixelFormat::rgb8(), std::uint8_t(seed)));
  const int unit = std::max(4, std::min(width, height) / 10);
  // Boxes at every edge, a box a few units wide.
  const auto box_at = [&](int place) {
    const int w = between(unit, 3 * unit);
    const int h = between(unit, 3 * unit);
    const int x = between(0, width - w);
    const int y = between(0, height - h);
    const int out = between(1, unit);
    switch (place % 9) {
      case 0: return Rect{x, y, w, h};                            // inside
      case 1: return Rect{-out, y, w, h};                         // across the left side
      case 2: return Rect{width - w + out, y, w, h};              // the right
      case 3: return Rect{x, -out, w, h};                         // the top
      case 4: return Rect{x, height - h + out, w, h};             // the bottom
      case 5: return Rect{-out, -out, w, h};                      // a corner
      case 6: return Rect{-unit, -unit, width + 2 * unit, height + 2 * unit};  // over the canvas
      case 7: return Rect{width + 300 + out, y, w, h};            // clear of the area
      default: return Rect{-300 - w - out, y, w, h};              // clear of it on the left
    }
  };
  for (int i = 0; i < 3; ++i) {
    Rect box = box_at(between(0, 5));
    Layer layer = costed_layer(document, "pixels " + std::to_string(i), box, PixelFormat::rgba8());
    if (i == 0) layer.set_mask(mask_of(box_at(i), std::uint8_t(between(100, 255)), between(0, 4)));
    if (i > 0) {
      const Rect outline = box_at(between(0, 8));
      layer.set_vector_mask(vector_mask(rectangle(outline.x, outline.y, outline.x + outline.width,
                                                  outline.y + outline.height),
                                        std::uint8_t(between(100, 255)), between(0, 6), i == 2));
    }
    document.add_layer(std::move(layer));
  }
  Layer group(document.allocate_layer_id(), "group", LayerKind::group);
  group.set_mask(mask_of(box_at(0)));
  group.add_child(costed_layer(document, "in the group", box_at(between(0, 5)), PixelFormat::rgba8()));
  document.add_layer(std::move(group));
  for (int kind = 0; kind < 9; ++kind) {
    for (int place = 0; place < 9; ++place) {
      if (between(0, 2) != 0) continue;  // a third of the pairs
      const Rect box = box_at(place);
      VectorShapeContent shape;
      shape.path.subpaths = {kind % 2 == 0 ? kestro::test::ellipse(box.x + 0.5, box.y + 0.25, box.x + box.width - 0.5,
                                                                   box.y + box.height - 0.25)
                                           : kestro::test::rectangle(box.x, box.y, box.x + box.width, box.y + box.height)};
      store_path_coordinates(shape.path, width, height);
      shape.fill.color = {std::uint8_t(between(0, 255)), 60, 40};
      if (kind == 1 || kind == 2 || kind == 3 || kind == 8) {
        shape.stroke.enabled = true;
        shape.stroke.width = between(1, 8);
        shape.stroke.alignment = std::uint8_t(kind - 1) % 3;
        shape.stroke.content.color = {20, 20, 160};
      }
      if (kind == 4) {
        shape.fill.kind = VectorFillKind::gradient;
        shape.fill.gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                                           GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
        shape.fill.gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
      }
      if (kind == 5) shape.invert = true;
      if (kind == 6) shape.disabled = true;
      if (kind == 7 || kind == 8) shape.density = std::uint8_t(between(60, 220));
      if (kind == 8) shape.feather = between(1, 12);
      Layer layer(document.allocate_layer_id(), "shape " + std::to_string(kind) + " at " + std::to_string(place),
                  PixelBuffer());
      layer.set_vector_shape(std::move(shape));
      layer.metadata()["kestro.vector.shape"] = "1";
      if (between(0, 1) == 0) {
        update_vector_shape_raster(layer, Rect::from_size(width, height), nullptr);
      } else {
        const Rect held = intersect_rect(box, Rect{-256, -256, width + 512, height + 512});
        layer.set_pixels(painted(std::max(held.width, 1), std::max(held.height, 1), PixelFormat::rgba8(), 40));
        layer.set_bounds(held.empty() ? Rect{0, 0, 1, 1} : held);
        layer.metadata()["kestro.vector.raster_status"] = "psd_raster_preview";
      }
      document.add_layer(std::move(layer));
      // Large documents keep to three quarters of the default budget.
      if (open_cost(document).kept() > kDefaultReadBudgetBytes / 4 * 3) document.layers().pop_back();
    }
  }
  return document;
}

// Generated documents read from the file they make (their shapes drawn, or taken from their
// marks, as they are read), written as PSD and PSB and read again: each read charges what the
// document it reads back counts, the layers come back as they were, and writing them again gives
// the same bytes. Two small documents here; DAZO_BUDGET_SWEEP=n takes n documents of 4000 to
// 8000 pixels a side.
TEST(OpenCost, GeneratedDocumentsReopenAsCounted) {
  const char* sweep = std::getenv("DAZO_BUDGET_SWEEP");
  const int count = sweep != nullptr ? std::max(1, std::atoi(sweep)) : 2;
  for (int n = 0; n < count; ++n) {
    const std::uint32_t seed = 1000 + std::uint32_t(n);
    std::mt19937 sizes(seed);
    const int low = sweep != nullptr ? 4000 : 400;
    const int width = std::uniform_int_distribution<int>(low, 2 * low)(sizes);
    const int height = std::uniform_int_distribution<int>(low, 2 * low)(sizes);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(width) + " x " + std::to_string(height));
    ReadCharges charges;
    const std::vector<std::uint8_t> made = DocumentIo::write_layered_rgb8(generated_document(seed, width, height), {});
    const std::optional<Document> first = read_with(made, kDefaultReadBudgetBytes, &charges);
    ASSERT_TRUE(first.has_value());
    const OpenCost cost = open_cost(*first);
    EXPECT_EQ(charges.kept, cost.kept());
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      WriteOptions write;
      write.psb = psb;
      const std::vector<std::uint8_t> file = DocumentIo::write_layered_rgb8(*first, write);
      const std::optional<Document> again = read_with(file, kDefaultReadBudgetBytes, &charges);
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(charges.kept, cost.kept());
      EXPECT_LE(charges.work, cost.work);
      ASSERT_EQ(again->layers().size(), first->layers().size());
      for (std::size_t i = 0; i < first->layers().size(); ++i) {
        const Layer& a = first->layers()[i];
        const Layer& b = again->layers()[i];
        SCOPED_TRACE(a.name());
        EXPECT_EQ(a.name(), b.name());
        EXPECT_EQ(a.bounds(), b.bounds());
        EXPECT_TRUE(std::ranges::equal(a.pixels().const_bytes(), b.pixels().const_bytes()));
      }
      EXPECT_TRUE(DocumentIo::write_layered_rgb8(*again, write) == file);
    }
  }
}

}  // namespace
}  // namespace kestro::psd
