// A stroked shape whose stored pixels differ from the engine's drawing of it, as in a file this
// engine wrote and another program then painted on: the file's pixels are what the shape shows,
// alike to the layer's thumbnail, the render, hit testing and the file it is saved to. A file
// the engine wrote reads alike to all of them whether or not its marks are taken, and a clipping
// base whose outline another program moved shows its stored pixels to all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <functional>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_editor.h"
#include "model/document.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "psd/document/engine_drawing_mark.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"
#include "support/psd_layer_bytes.h"
#include "vector/shape_raster.h"
#include "vector/path_builders.h"

namespace kestro::test {
namespace {

constexpr int kShapeCanvasWidth = 180;
constexpr int kShapeCanvasHeight = 140;

// RGBA8 pixels of a rectangle of the canvas, rows top to bottom.
struct StoredPixels {
  Rect rect;
  std::vector<std::uint8_t> rgba;
  std::uint8_t* at(int x, int y) { return &rgba[(std::size_t(y - rect.y) * rect.width + (x - rect.x)) * 4]; }
};

// A block of 7 x 7 pixels the file stores in place of the drawing, and what the drawing has there.
struct ChangedBlock {
  const char* what;
  // Its top-left pixel from the layer's top-left corner, for a layer of width x height.
  std::pair<int, int> (*place)(int width, int height);
  std::uint8_t rgba[4];
  bool drawing_opaque;  // every pixel of the block is opaque in the drawing (else clear)
};

constexpr int kChangedBlockSide = 7;

// 147 pixels.
const ChangedBlock kChangedBlocks[] = {
    {"a hole in the fill", [](int w, int h) { return std::pair{w / 2 - 3, h / 2 - 3}; }, {0, 0, 0, 0}, true},
    {"paint beyond the outline, in the layer's corner", [](int, int) { return std::pair{0, 0}; },
     {250, 200, 20, 255}, false},
    {"the stroke painted over", [](int, int h) { return std::pair{1, h / 2 - 3}; }, {20, 220, 90, 255}, true},
};

// An ellipse with a solid fill and a 6 px stroke drawn by the engine, on a canvas of its own,
// and the pixels the file stores for it: the drawing with kChangedBlocks painted over it.
struct ShapeFile {
  std::vector<std::uint8_t> bytes;
  StoredPixels drawing;
  StoredPixels stored;
};

ShapeFile stroked_shape_file() {
  Document document(kShapeCanvasWidth, kShapeCanvasHeight, PixelFormat::rgb8());
  VectorShapeContent shape;
  shape.path.subpaths = {test::ellipse(30.25, 20.5, 150.25, 118.5)};
  store_path_coordinates(shape.path, kShapeCanvasWidth, kShapeCanvasHeight);
  shape.fill.color = {40, 120, 200};
  shape.stroke.enabled = true;
  shape.stroke.width = 6;
  shape.stroke.content.color = {200, 30, 60};
  Layer layer(document.allocate_layer_id(), "shape", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(shape));
  update_vector_shape_raster(layer, Rect::from_size(kShapeCanvasWidth, kShapeCanvasHeight), nullptr);

  ShapeFile out;
  const PixelBuffer& drawn = layer.pixels();
  if (drawn.format() != PixelFormat::rgba8()) return out;  // no bytes: the test stops there
  out.drawing.rect = layer.bounds();
  for (int y = 0; y < drawn.height(); ++y) {
    const std::span<const std::uint8_t> row = drawn.row(y);
    out.drawing.rgba.insert(out.drawing.rgba.end(), row.begin(), row.begin() + std::size_t(drawn.width()) * 4);
  }
  out.stored = out.drawing;
  for (const ChangedBlock& block : kChangedBlocks) {
    const auto [left, top] = block.place(out.stored.rect.width, out.stored.rect.height);
    for (int y = top; y < top + kChangedBlockSide; ++y) {
      for (int x = left; x < left + kChangedBlockSide; ++x) {
        std::uint8_t* pixel = layer.pixels().pixel(x, y);
        std::copy(block.rgba, block.rgba + 4, pixel);
        std::copy(block.rgba, block.rgba + 4, out.stored.at(out.stored.rect.x + x, out.stored.rect.y + y));
      }
    }
  }
  document.add_layer(std::move(layer));
  out.bytes = psd::DocumentIo::write_layered_rgb8(document, {});
  return out;
}

// The rectangle of an image of the whole canvas.
HostImage canvas_part(const HostImage& image, Rect rect) {
  HostImage out{rect.width, rect.height, {}};
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const auto row = image.rgba.begin() + (std::ptrdiff_t(y) * image.width + rect.x) * 4;
    out.rgba.insert(out.rgba.end(), row, row + std::ptrdiff_t(rect.width) * 4);
  }
  return out;
}

// The layer's thumbnail at full size.
HostImage full_size_thumbnail(HostEditor& editor, const std::string& id) {
  HostImage image;
  std::size_t length = 0;
  std::uint8_t* bytes = dazo_editor_render_layer(editor.handle(), id.c_str(), 1024, &image.width, &image.height, &length);
  if (bytes != nullptr) image.rgba.assign(bytes, bytes + length);
  dazo_editor_free(bytes);
  return image;
}

std::string first_shape_id(HostEditor& editor) {
  const nlohmann::json snapshot = nlohmann::json::parse(editor.snapshot());
  for (const nlohmann::json& layer : snapshot.at("layers")) {
    if (layer.at("type") == "vector") return layer.at("id").get<std::string>();
  }
  return "";
}

// Every reader of the opened file, and of the file it saves, shows the stored pixels: the
// thumbnail and the render (cropped to the layer) byte for byte, hit testing where the stored
// pixels are clear or not (at each changed block and at pixels left as drawn). Before, the
// thumbnail showed the engine's drawing while the render and the saved file showed the stored
// pixels.
TEST(ShapeStoredPixels, EveryReaderShowsTheFilesPixels) {
  ShapeFile file = stroked_shape_file();
  ASSERT_FALSE(file.bytes.empty()) << "the engine draws the shape as RGBA8 pixels";
  const Rect rect = file.stored.rect;
  ASSERT_LE(rect.x + rect.width, kShapeCanvasWidth);
  ASSERT_LE(rect.y + rect.height, kShapeCanvasHeight);
  ASSERT_GE(rect.x, 0);
  ASSERT_GE(rect.y, 0);
  // The blocks change what the drawing shows there: opaque pixels cleared or recoloured, clear
  // ones painted.
  for (const ChangedBlock& block : kChangedBlocks) {
    const auto [left, top] = block.place(rect.width, rect.height);
    for (int y = top; y < top + kChangedBlockSide; ++y) {
      for (int x = left; x < left + kChangedBlockSide; ++x) {
        const std::uint8_t* drawn = file.drawing.at(rect.x + x, rect.y + y);
        ASSERT_EQ(drawn[3], block.drawing_opaque ? 255 : 0) << block.what << " at " << x << ", " << y;
        ASSERT_FALSE(std::equal(block.rgba, block.rgba + 4, drawn)) << block.what << " at " << x << ", " << y;
      }
    }
  }
  const HostImage stored{rect.width, rect.height, file.stored.rgba};
  const HostImage drawing{rect.width, rect.height, file.drawing.rgba};

  // Points to hit: the middle of each block, and pixels as drawn (the fill, the stroke, a clear
  // corner of the layer, outside the layer).
  std::vector<std::pair<int, int>> points;
  for (const ChangedBlock& block : kChangedBlocks) {
    const auto [left, top] = block.place(rect.width, rect.height);
    points.emplace_back(rect.x + left + 3, rect.y + top + 3);
  }
  points.insert(points.end(), {{rect.x + rect.width / 2, rect.y + rect.height / 2 + 15},
                               {rect.x + 3, rect.y + rect.height / 2 + 10},
                               {rect.x + rect.width - 3, rect.y + rect.height - 3},
                               {rect.x + rect.width / 2, 2}});

  HostEditor opened(file.bytes);
  ASSERT_TRUE(opened.is_open()) << opened.open_error();
  const std::vector<std::uint8_t> saved = opened.write_psd();
  HostEditor reopened(saved);
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();

  for (HostEditor* editor : {&opened, &reopened}) {
    SCOPED_TRACE(editor == &opened ? "the file opened" : "the file it saves, opened");
    const std::string id = first_shape_id(*editor);
    ASSERT_NE(id, "") << "the layer is a shape";
    const HostImage render = editor->render();
    ASSERT_EQ(render.width, kShapeCanvasWidth);
    ASSERT_EQ(render.height, kShapeCanvasHeight);
    const HostImage shown = canvas_part(render, rect);
    EXPECT_EQ(render_difference(shown, stored), RenderDifference{})
        << "the render, cropped to the layer, against the stored pixels (against the drawing: "
        << render_difference(shown, drawing) << ")";
    const HostImage thumb = full_size_thumbnail(*editor, id);
    EXPECT_EQ(render_difference(thumb, stored), RenderDifference{})
        << "the thumbnail (" << thumb.width << " x " << thumb.height << ") against the stored pixels ("
        << rect.width << " x " << rect.height << "; against the drawing: " << render_difference(thumb, drawing) << ")";
    EXPECT_EQ(render_difference(thumb, shown), RenderDifference{}) << "the thumbnail against the render";
    for (const auto& [x, y] : points) {
      const bool covered = rect.contains(x, y) && file.stored.at(x, y)[3] > 0;
      EXPECT_EQ(dazo_editor_hit_test(editor->handle(), x + 0.5, y + 0.5), covered ? std::stoull(id) : 0u)
          << "hit test at " << x << ", " << y << " (stored alpha "
          << (rect.contains(x, y) ? int(file.stored.at(x, y)[3]) : 0) << ")";
    }
  }
  EXPECT_EQ(render_difference(reopened.render(), opened.render()), RenderDifference{})
      << "the saved file's render against the opened file's";
}

// Files the engine wrote
// ======================

// stroke-composite.psd with every shape drawn by the engine (a crop of the whole canvas draws
// them again), as the engine saves it: eight stroked shapes, four with fill effects, four
// clipped to another.
std::vector<std::uint8_t> engine_written_stroke_composite() {
  HostEditor source(corpus_bytes("psd-tools/effects/stroke-composite.psd"));
  if (!source.is_open() || source.send(R"({"op":"crop","x":0,"y":0,"width":256,"height":256})") != "") return {};
  return source.write_psd();
}

// The file with every mark's key made another, which a read keeps as an unknown block, as a
// program that keeps the rest of the file writes it.
std::vector<std::uint8_t> marks_dropped(std::vector<std::uint8_t> file) {
  EXPECT_TRUE(psd_layer_bytes(file));
  return blocks_renamed(std::move(file), psd::kEngineDrawingKey);
}

std::vector<std::string> layer_ids(HostEditor& editor) {
  std::vector<std::string> ids;
  const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& layers) {
    for (const nlohmann::json& layer : layers) {
      ids.push_back(layer.at("id").get<std::string>());
      if (layer.contains("children")) walk(layer.at("children"));
    }
  };
  walk(nlohmann::json::parse(editor.snapshot()).at("layers"));
  return ids;
}

HostImage thumbnail_of(HostEditor& editor, const std::string& id, int max_side) {
  HostImage image;
  std::size_t length = 0;
  std::uint8_t* bytes =
      dazo_editor_render_layer(editor.handle(), id.c_str(), max_side, &image.width, &image.height, &length);
  if (bytes != nullptr) image.rgba.assign(bytes, bytes + length);
  dazo_editor_free(bytes);
  return image;
}

std::size_t taken_marks(HostEditor& editor) {
  std::size_t taken = 0;
  const std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
      walk(layer.children());
      const auto status = layer.metadata().find("kestro.vector.raster_status");
      taken += status != layer.metadata().end() && status->second == "kestro_raster";
    }
  };
  walk(editor.document().layers());
  return taken;
}

// Every reader of the two files, and of the files they save, agrees: the render, each layer's
// thumbnail at full size and shrunk, and hit testing at every pixel; and so do the renders of
// both along a session of moves (one past the canvas), an undo, a redo and saves opened again,
// and every reader once more at its end. Before, the thumbnails of the shapes with fill effects
// differed in up to 584 pixels: the marked shapes' stroke lay above their overlays, the unmarked
// ones' under them, as their thumbnails took them as pixels alone while the render took their
// strokes apart.
TEST(ShapeStoredPixels, AFileTheEngineWroteReadsAlikeWithOrWithoutItsMarks) {
  const std::vector<std::uint8_t> marked = engine_written_stroke_composite();
  ASSERT_FALSE(marked.empty());
  std::unique_ptr<HostEditor> taken = std::make_unique<HostEditor>(marked);
  std::unique_ptr<HostEditor> stored = std::make_unique<HostEditor>(marks_dropped(marked));
  ASSERT_TRUE(taken->is_open()) << taken->open_error();
  ASSERT_TRUE(stored->is_open()) << stored->open_error();
  ASSERT_EQ(taken_marks(*taken), 8u);
  ASSERT_EQ(taken_marks(*stored), 0u);
  const auto every_reader_agrees = [](HostEditor& a, HostEditor& b) {
    const HostImage render = a.render();
    EXPECT_EQ(render_difference(render, b.render()), RenderDifference{});
    const std::vector<std::string> ids = layer_ids(a);
    ASSERT_EQ(ids, layer_ids(b));
    for (const std::string& id : ids) {
      for (const int side : {1024, 37}) {
        SCOPED_TRACE("the thumbnail of layer " + id + " within " + std::to_string(side));
        const HostImage thumb = thumbnail_of(a, id, side);
        EXPECT_FALSE(thumb.rgba.empty());
        EXPECT_EQ(render_difference(thumb, thumbnail_of(b, id, side)), RenderDifference{});
      }
    }
    int differing = 0;
    for (int y = 0; y < render.height; ++y) {
      for (int x = 0; x < render.width; ++x) {
        differing +=
            dazo_editor_hit_test(a.handle(), x + 0.5, y + 0.5) != dazo_editor_hit_test(b.handle(), x + 0.5, y + 0.5);
      }
    }
    EXPECT_EQ(differing, 0) << "pixels hit differently";
  };
  {
    SCOPED_TRACE("the files");
    every_reader_agrees(*taken, *stored);
  }
  const char* const steps[] = {
      R"({"op":"move_layer","layerId":"3","x":150,"y":30})",  R"({"op":"undo"})",
      R"({"op":"redo"})",                                      "save",
      R"({"op":"move_layer","layerId":"5","x":-60,"y":140})", R"({"op":"move_layer","layerId":"1","x":-90,"y":10})",
      "save",                                                  R"({"op":"set_visible","layerId":"2","visible":false})",
      R"({"op":"undo"})",                                      R"({"op":"move_layer","layerId":"1","x":20,"y":10})",
  };
  for (const std::string step : steps) {
    SCOPED_TRACE(step);
    if (step == "save") {
      taken = std::make_unique<HostEditor>(taken->write_psd());
      stored = std::make_unique<HostEditor>(stored->write_psd());
      ASSERT_TRUE(taken->is_open()) << taken->open_error();
      ASSERT_TRUE(stored->is_open()) << stored->open_error();
    } else {
      ASSERT_EQ(taken->send(step), "");
      ASSERT_EQ(stored->send(step), "");
    }
    EXPECT_EQ(render_difference(taken->render(), stored->render()), RenderDifference{});
  }
  SCOPED_TRACE("after the session");
  every_reader_agrees(*taken, *stored);
}

// The file with the outline of the record's shape moved right by `dx` pixels of a canvas
// `width` pixels wide: every point of its outline block is an 8.24 fraction of the width.
std::vector<std::uint8_t> outline_moved(std::vector<std::uint8_t> file, const PsdLayerBytes& record, int dx,
                                        int width) {
  const PsdBlockBytes* outline = record.block("vmsk");
  if (outline == nullptr) outline = record.block("vsms");
  if (outline == nullptr) return {};
  const std::int64_t step = (std::int64_t{dx} << 24) / width;
  for (std::size_t at = outline->payload + 8; at + 26 <= outline->payload + outline->length; at += 26) {
    const int type = file[at] << 8 | file[at + 1];
    if (type != 1 && type != 2 && type != 4 && type != 5) continue;
    for (const std::size_t point : {at + 2, at + 10, at + 18}) {
      // Each point is vertical then horizontal.
      std::uint32_t x = 0;
      for (int i = 4; i < 8; ++i) x = x << 8 | file[point + i];
      x = std::uint32_t(std::int64_t(std::int32_t(x)) + step);
      for (int i = 0; i < 4; ++i) file[point + 4 + i] = std::uint8_t(x >> (24 - 8 * i));
    }
  }
  return file;
}

// A clipping base of the file the engine wrote, "Plain" (its record the first), whose outline
// another program moved by a pixel or by 100 widths of the canvas and kept the rest, mark
// included: the mark no longer holds, and every reader shows the stored pixels as a pixel layer
// of them shows them (the same file with that layer rasterized) - the render with the clipped
// layer over all of them, the thumbnails, hit testing. Before, the render took the stroke the
// moved path draws out of the stored pixels and laid it over the clipped layer: 32 to 260 pixels
// showed the clipped layer over the stored stroke, or the fill over the clipped layer. With the
// outline where it was, the stroke lies above the clipped layer.
TEST(ShapeStoredPixels, AClippingBaseWhoseOutlineAnotherProgramMovedShowsItsStoredPixels) {
  const std::vector<std::uint8_t> marked = engine_written_stroke_composite();
  ASSERT_FALSE(marked.empty());
  const std::optional<std::vector<PsdLayerBytes>> records = psd_layer_bytes(marked);
  ASSERT_TRUE(records);
  ASSERT_FALSE(records->empty());
  for (const int dx : {0, 1, 25600}) {
    SCOPED_TRACE("the outline moved by " + std::to_string(dx));
    const std::vector<std::uint8_t> file = outline_moved(marked, records->front(), dx, 256);
    ASSERT_FALSE(file.empty());
    HostEditor moved(file);
    HostEditor pixels(file);
    ASSERT_TRUE(moved.is_open()) << moved.open_error();
    const std::string base = layer_ids(moved).front();
    ASSERT_EQ(moved.document().find_layer(std::stoull(base))->name(), "Plain");
    ASSERT_TRUE(moved.document().layers().at(1).clipped());
    ASSERT_EQ(pixels.send(R"({"op":"rasterize_layer","layerId":")" + base + "\"}"), "");
    const HostImage render = moved.render();
    const RenderDifference against_pixels = render_difference(render, pixels.render());
    if (dx == 0) {
      EXPECT_EQ(taken_marks(moved), 8u);
      EXPECT_NE(against_pixels, RenderDifference{}) << "the stroke lies above the clipped layer";
      continue;
    }
    EXPECT_EQ(taken_marks(moved), 7u);
    EXPECT_EQ(against_pixels, RenderDifference{});
    for (const int side : {1024, 37}) {
      EXPECT_EQ(render_difference(thumbnail_of(moved, base, side), thumbnail_of(pixels, base, side)), RenderDifference{})
          << "the thumbnail within " << side;
    }
    int differing = 0;
    for (int y = 0; y < render.height; ++y) {
      for (int x = 0; x < render.width; ++x) {
        differing += dazo_editor_hit_test(moved.handle(), x + 0.5, y + 0.5) !=
                     dazo_editor_hit_test(pixels.handle(), x + 0.5, y + 0.5);
      }
    }
    EXPECT_EQ(differing, 0) << "pixels hit differently";
  }
}

}  // namespace
}  // namespace kestro::test
