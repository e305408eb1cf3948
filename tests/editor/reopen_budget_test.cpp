// Tests that every document the editor keeps within its re-open budget, once written, opens
// again with that budget, and that what the editor counts of a document is what the read of
// its file charges: near the budget's edge, through opening, saving, canvas and layer commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "host_editor.h"
#include "model/document.h"
#include "model/layer_vector_mask.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "psd/document/open_cost.h"
#include "psd/layer_styles/pattern_blocks.h"
#include "vector/path_builders.h"

namespace kestro::test {
namespace {

constexpr const char* kBudgetText =
    "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。";

std::uint64_t mix(std::uint64_t hash, std::uint64_t value) { return (hash ^ value) * 1099511628211ull; }

// The pixels of an rgba8 or rgb8 buffer as RGBA (a pixel without alpha is opaque), row by row.
std::uint64_t pixels_hash(const PixelBuffer& buffer) {
  std::uint64_t hash = 1469598103934665603ull;
  const std::size_t channels = buffer.format().channels;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < buffer.height(); ++y) {
    std::span<const std::uint8_t> row = buffer.row(y);
    if (channels != 4) {
      rgba.assign(std::size_t(buffer.width()) * 4, 255);
      for (std::size_t x = 0; x < std::size_t(buffer.width()); ++x) std::memcpy(&rgba[x * 4], &row[x * channels], 3);
      row = rgba;
    }
    hash = mix(hash, std::hash<std::string_view>{}(
                         std::string_view(reinterpret_cast<const char*>(row.data()), row.size())));
  }
  return hash;
}

// What a layer shows: its place, properties and pixels. Two documents with the same layers,
// layer for layer, render the same.
struct ShownLayer {
  std::string name;
  Rect bounds;
  float opacity = 1;
  BlendMode blend = BlendMode::normal;
  bool visible = true;
  std::uint64_t pixels = 0;
  bool operator==(const ShownLayer&) const = default;
};

std::vector<ShownLayer> shown_layers(const Document& document) {
  std::vector<ShownLayer> layers;
  for (const Layer& layer : document.layers()) {
    layers.push_back({layer.name(), layer.bounds(), layer.opacity(), layer.blend_mode(), layer.visible(),
                      pixels_hash(layer.pixels())});
  }
  return layers;
}

// The case of an earlier report: an 8000 x 8000 canvas (the largest square one) with one added
// layer holds 512,000,000 bytes of layer pixels, within the 536,870,912-byte re-open budget,
// and once written as PSD or PSB it opens again with the same layers.
TEST(ReopenBudget, ALargestCanvasWithAnAddedLayerOpensAgain) {
  HostEditor editor(8000, 8000);
  ASSERT_TRUE(editor.is_open());
  ASSERT_EQ(editor.send(R"({"op":"add_layer","name":"Drawn"})"), "");
  ASSERT_EQ(editor.send(R"({"op":"shape","kind":"ellipse","x":900,"y":500,"width":6000,"height":3000,"color":"#c0402a"})"), "");
  ASSERT_EQ(editor.send(R"({"op":"set_opacity","opacity":0.6})"), "");
  EXPECT_EQ(psd::open_cost(editor.document()).kept(), 512'000'000u);
  const std::vector<ShownLayer> written = shown_layers(editor.document());
  ASSERT_EQ(written.size(), 2u);
  for (const bool psb : {false, true}) {
    SCOPED_TRACE(psb ? "PSB" : "PSD");
    const std::vector<std::uint8_t> file = editor.write_psd(psb);
    ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
    HostEditor reopened(file);
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(shown_layers(reopened.document()), written);
  }
}

PixelBuffer painted(int width, int height, PixelFormat format, std::uint8_t seed) {
  PixelBuffer pixels(width, height, format);
  const std::span<std::uint8_t> bytes = pixels.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(seed + i * 7 / 5);
  return pixels;
}

// A stroked ellipse shape over `box` as another program writes it: its pixels are the
// program's rendering (here a plain block), not the engine's drawing, so that a read draws it
// from its data (a density below 255 or a feather) and the file carries no mark.
Layer foreign_ellipse(Document& document, const std::string& name, Rect box, std::uint8_t density,
                      double stroke, double feather) {
  Layer layer(document.allocate_layer_id(), name, painted(box.width, box.height, PixelFormat::rgba8(), 40));
  layer.set_bounds(box);
  VectorShapeContent shape;
  shape.path.subpaths = {ellipse(box.x, box.y, double(box.x) + box.width, double(box.y) + box.height)};
  shape.fill.color = {200, 60, 40};
  shape.stroke.enabled = stroke > 0;
  shape.stroke.width = stroke;
  shape.stroke.content.color = {20, 20, 20};
  shape.density = density;
  shape.feather = feather;
  layer.set_vector_shape(std::move(shape));
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.metadata()["kestro.vector.raster_status"] = "psd_raster_preview";
  return layer;
}

// The file of the issue's first document at a tenth of its size: an opaque background and six
// stroked 120 x 90 ellipses of density 128: inside, within 15 pixels of the right edge, 15
// pixels past the left edge, 15 past the top, within 15 of the bottom, and clear of the canvas
// and the area its drawing is held over, on the right. `scale` 0.5 gives its half-size copy.
std::vector<std::uint8_t> ellipses_file(double scale) {
  const auto s = [scale](int v) { return int(v * scale); };
  const int width = s(600);
  const int height = s(400);
  Document document(width, height, PixelFormat::rgb8());
  document.add_pixel_layer("Background", painted(width, height, PixelFormat::rgb8(), 3));
  const int w = s(120);
  const int h = s(90);
  const Rect places[] = {{s(80), s(60), w, h},          {width - s(15) - w, s(150), w, h},
                         {-s(15), s(170), w, h},        {s(250), -s(15), w, h},
                         {s(300), height - s(15) - h, w, h}, {width + s(300), s(100), w, h}};
  int index = 0;
  for (const Rect& place : places) {
    document.add_layer(foreign_ellipse(document, "ellipse " + std::to_string(++index), place, 128, 2, 0));
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// The editor's count of its document against what reading the bytes with `budget` charges.
void expect_read_charges_the_count(const std::vector<std::uint8_t>& file, const Document& document,
                                   std::uint64_t budget) {
  psd::ReadOptions options;
  options.memory_budget = budget;
  psd::ReadCharges charges;
  options.charges = &charges;
  const psd::OpenCost counted = psd::open_cost(document);
  try {
    psd::DocumentIo::read(file, options);
  } catch (const std::exception& failure) {
    ADD_FAILURE() << "the file does not open: " << failure.what();
    return;
  }
  EXPECT_EQ(charges.kept, counted.kept());
  EXPECT_LE(charges.work, counted.work);
}

// The issue's first document, scaled down with the budget, opens, is written as PSD and PSB
// and opens again, and so does its half-size copy resized to twice its size: the reader
// charges a shape's record, its colour beyond laid over the canvas, only while its mark is
// taken, and keeps what the document held. Six such records once took the kept part of the
// budget six canvases' worth.
TEST(ReopenBudget, TheIssuesDocumentOfDensityShapesOpensSavesAndOpensAgain) {
  // Six canvases' worth: the background takes three, the ellipses' drawings some more, and
  // one record laid over the canvas four while it is read.
  constexpr std::uint64_t kBudget = 6 * 600 * 400;
  for (const double scale : {1.0, 0.5}) {
    SCOPED_TRACE(scale == 1 ? "as made" : "half size, resized twice as large");
    const std::vector<std::uint8_t> source = ellipses_file(scale);
    HostEditor editor = HostEditor::open_with_budget(source, kBudget);
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    // The shapes drawn from their data as the file is read are charged as drawn.
    expect_read_charges_the_count(source, editor.document(), kBudget);
    if (scale != 1) {
      ASSERT_EQ(editor.send(R"({"op":"resize","width":600,"height":400})"), "");
    }
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      const std::vector<std::uint8_t> file = editor.write_psd(psb);
      ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
      expect_read_charges_the_count(file, editor.document(), kBudget);
      HostEditor reopened = HostEditor::open_with_budget(file, kBudget);
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(reopened.render(), editor.render());
      const std::vector<std::uint8_t> again = reopened.write_psd(psb);
      ASSERT_FALSE(again.empty()) << dazo_editor_last_error();
      HostEditor third = HostEditor::open_with_budget(again, kBudget);
      ASSERT_TRUE(third.is_open()) << third.open_error();
      EXPECT_EQ(third.render(), editor.render());
    }
  }
}

// A document of every kind the count holds, as a file: an opaque background, a layer with a
// raster mask, one with a feathered vector mask of a density, a group with a mask, shapes of
// density 128 and of density 200 with a 12-pixel feather drawn from their data, a saved channel
// and a pattern. The commands below add a placed image and a text.
std::vector<std::uint8_t> every_kind_file() {
  constexpr int kWidth = 160;
  constexpr int kHeight = 120;
  Document document(kWidth, kHeight, PixelFormat::rgb8());
  document.add_pixel_layer("Background", painted(kWidth, kHeight, PixelFormat::rgb8(), 3));
  Layer masked(document.allocate_layer_id(), "masked", painted(90, 60, PixelFormat::rgba8(), 11));
  masked.set_bounds({20, 15, 90, 60});
  LayerMask mask;
  mask.bounds = {25, 20, 70, 40};
  mask.pixels = painted(70, 40, PixelFormat::gray8(), 90);
  masked.set_mask(mask);
  document.add_layer(std::move(masked));
  Layer vector_masked(document.allocate_layer_id(), "vector masked", painted(kWidth, 50, PixelFormat::rgba8(), 17));
  vector_masked.set_bounds({0, 60, kWidth, 50});
  LayerVectorMask vector;
  vector.path = path_of({rectangle(-20, 50, 100, 130)});
  vector.density = 200;
  vector.feather = 2;
  vector_masked.set_vector_mask(vector);
  document.add_layer(std::move(vector_masked));
  Layer group(document.allocate_layer_id(), "group", LayerKind::group);
  group.set_mask(mask);
  Layer inside(document.allocate_layer_id(), "inside", painted(40, 40, PixelFormat::rgba8(), 23));
  inside.set_bounds({100, 10, 40, 40});
  group.add_child(std::move(inside));
  document.add_layer(std::move(group));
  document.add_layer(foreign_ellipse(document, "density", {-10, 30, 70, 50}, 128, 0, 0));
  document.add_layer(foreign_ellipse(document, "feathered", {110, 70, 60, 40}, 200, 3, 12));
  document.add_channel(DocumentChannel(document.allocate_channel_id(), "Alpha 1", DocumentChannelKind::alpha,
                                       painted(kWidth, kHeight, PixelFormat::gray8(), 29)));
  PixelBuffer tile(4, 4, PixelFormat::rgba8());
  tile.clear(90);
  const PatternResource pattern{"p1", "One", tile, 0};
  UnknownPsdBlock block;
  block.key = "Patt";
  block.payload = psd::serialize_patterns_block(std::vector<PatternResource>{pattern});
  document.metadata().psd_blocks.push_back(std::move(block));
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// An RGBA image of a gradient, as a host hands an image over.
std::vector<std::uint8_t> host_image(int width, int height) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i % 4 == 3 ? 255 : i * 3 / 7);
  return rgba;
}

// The document of every kind opened with a budget a little above what it holds, then taken
// through commands near the budget's edge: every command the editor accepts leaves a document
// whose PSD and PSB files open with the budget, and whose count is what their read charges;
// every command it refuses for the budget leaves the document's file as it was. Among them
// the issue's second sequence (a free turn of 108 degrees, then a resize of its result).
TEST(ReopenBudget, EveryStateNearTheBudgetWritesFilesThatOpenAsCounted) {
  const std::vector<std::uint8_t> source = every_kind_file();
  const Document first = psd::DocumentIo::read(source, {});
  const std::uint64_t budget = psd::open_cost(first).kept() * 5 / 2;
  HostEditor editor = HostEditor::open_with_budget(source, budget);
  ASSERT_TRUE(editor.is_open()) << editor.open_error();
  expect_read_charges_the_count(source, editor.document(), budget);
  struct Step {
    std::string command;
    int image_width = 0;  // a pixel command's image
    int image_height = 0;
  };
  const Step steps[] = {
      {R"({"op":"place_image","name":"placed","fitToCanvas":false})", 60, 40},
      {R"({"op":"set_text","text":"Budget","fontSize":24,"x":10,"y":10})", 96, 30},
      {R"({"op":"add_mask"})"},
      {R"({"op":"rotate","degrees":108})"},
      {R"({"op":"resize","width":155,"height":190})"},
      {R"({"op":"resize","width":200,"height":240})"},
      {R"({"op":"add_layer","name":"blank"})"},
      {R"({"op":"crop","x":20,"y":30,"width":120,"height":150})"},
      {R"({"op":"add_layer","name":"blank"})"},
      {R"({"op":"duplicate_layer"})"},
      {R"({"op":"rotate","degrees":-30})"},
      {R"({"op":"resize","width":120,"height":130})"},
      {R"({"op":"rotate","degrees":-30})"},
      {R"({"op":"duplicate_layer"})"},
      {R"({"op":"resize","width":150,"height":160})"},
  };
  std::size_t accepted = 0;
  std::size_t refused = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    const std::vector<std::uint8_t> before = editor.write_psd(false);
    ASSERT_FALSE(before.empty()) << dazo_editor_last_error();
    const std::string error =
        step.image_width > 0
            ? editor.put(step.command, host_image(step.image_width, step.image_height), step.image_width,
                         step.image_height)
            : editor.send(step.command);
    if (error == kBudgetText) {
      ++refused;
      EXPECT_TRUE(editor.write_psd(false) == before) << "a refused command changed the document";
      continue;
    }
    ASSERT_EQ(error, "");
    ++accepted;
    EXPECT_LE(psd::open_cost(editor.document()).kept(), budget);
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      const std::vector<std::uint8_t> file = editor.write_psd(psb);
      ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
      expect_read_charges_the_count(file, editor.document(), budget);
      HostEditor reopened = HostEditor::open_with_budget(file, budget);
      EXPECT_TRUE(reopened.is_open()) << reopened.open_error();
    }
  }
  // The walk reaches the budget's edge from both sides.
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace kestro::test
