// Shapes whose paths reach far past the canvas: what their rasters hold stays in proportion to
// the canvas through crops and turns (a drawing window reaches only so far past it), the canvas
// shows what a drawing of the whole path shows, and a shape cut by its window is drawn again
// when a move brings the rest of it near.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/history.h"
#include "host_editor.h"
#include "model/document.h"
#include "model/pixel_storage.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

// The file with the first knot of every path record (shape outlines and vector masks) set to
// `far` in both coordinates, alternately plus and minus: a path record stores a coordinate as
// a signed 8.24 fraction of the canvas, so 262,144,000 is 15.6 canvases out.
std::vector<std::uint8_t> with_far_first_knots(std::vector<std::uint8_t> file, std::int32_t far) {
  const auto read_u32 = [&file](std::size_t at) {
    return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 | std::uint32_t(file[at + 2]) << 8 |
           std::uint32_t(file[at + 3]);
  };
  int patched = 0;
  for (std::size_t at = 0; at + 12 <= file.size(); ++at) {
    if (std::memcmp(&file[at], "8BIMvmsk", 8) != 0 && std::memcmp(&file[at], "8BIMvsms", 8) != 0) continue;
    const std::size_t end = at + 12 + read_u32(at + 8);
    for (std::size_t record = at + 12 + 8; record + 26 <= end && record + 26 <= file.size(); record += 26) {
      const int selector = file[record] << 8 | file[record + 1];
      if (selector != 1 && selector != 2 && selector != 4 && selector != 5) continue;
      const std::int32_t value = patched++ % 2 == 0 ? far : -far;
      for (int k = 0; k < 6; ++k) {
        for (int b = 0; b < 4; ++b) file[record + 2 + 4 * k + b] = std::uint8_t(std::uint32_t(value) >> (24 - 8 * b));
      }
      break;
    }
    at = end - 1;
  }
  EXPECT_GT(patched, 0);
  return file;
}

// What the editor's states hold: the current state's pixel storage and what history holds
// beside it.
std::uint64_t held_bytes(test::HostEditor& editor) {
  AddressSet seen;
  return accumulate_unique_pixel_bytes(editor.document(), {}, seen) + history_only_bytes(editor.editor());
}

// stroke-composite.psd's eight shapes and vector masks, each path's first knot about 4,000
// pixels out: two crops to 40 x 40 and two turns by 37 degrees leave a 63 x 63 canvas, under
// which every path reaches a hundred canvases out (within what a file holds). Before, every
// shape was drawn over up to 16 megapixels, three images each: the four commands took 6 to 14
// seconds each, the states held 2.5 GB and the document saved as 8.5 MB. Now the states hold
// a few megabytes, and the canvas shows what it did.
TEST(FarPath, PathsFarPastTheCanvasHoldMemoryInProportionToIt) {
  const std::vector<std::uint8_t> file =
      with_far_first_knots(test::corpus_bytes("psd-tools/effects/stroke-composite.psd"), 262144000);
  test::HostEditor editor(file);
  ASSERT_TRUE(editor.is_open()) << editor.open_error();
  const std::uint64_t opened = held_bytes(editor);
  for (const char* command : {R"({"op":"crop","x":8,"y":8,"width":40,"height":40})",
                              R"({"op":"crop","x":8,"y":8,"width":40,"height":40})",
                              R"({"op":"rotate","degrees":37})", R"({"op":"rotate","degrees":37})"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(editor.send(command), "");
    EXPECT_LT(held_bytes(editor), opened + (std::uint64_t{48} << 20));
  }
  EXPECT_EQ(editor.document().width(), 63);
  const std::vector<std::uint8_t> saved = editor.write_psd();
  EXPECT_LT(saved.size(), std::size_t{1} << 20);

  // The canvas shows what the shapes drawn whole show: each shape layer's drawing made over
  // the canvas grown by a thousand pixels on every side (more than its effects reach), where
  // no window limits it.
  const test::HostImage render = editor.render();
  test::HostEditor whole(saved);
  ASSERT_TRUE(whole.is_open()) << whole.open_error();
  Document& document = whole.document();
  const Rect canvas = Rect::from_size(document.width(), document.height());
  const Rect wide{-1000, -1000, canvas.width + 2000, canvas.height + 2000};
  for (Layer& layer : document.layers()) {
    if (!layer.vector_shape()) continue;
    const VectorPaintBounds paint{canvas, std::nullopt, std::nullopt};
    ShapeRasterResult drawn =
        rasterize_vector_shape(*layer.vector_shape(), wide, &document.metadata().patterns, &layer, &paint);
    layer.set_pixels(std::move(drawn.image));
    layer.set_bounds(drawn.bounds);
  }
  EXPECT_EQ(test::render_difference(render, whole.render()), test::RenderDifference{});
}

// A 100 x 100 canvas and an ellipse of 700 x 700 (more than its window may hold), a solid fill
// and a 4 px stroke, at `x`, `y`.
std::vector<std::uint8_t> large_shape_file(double x, double y) {
  Document document(100, 100, PixelFormat::rgb8());
  constexpr double k = 0.5522847498307936;
  const double r = 350, cx = x + r, cy = y + r;
  VectorShapeContent shape;
  PathSubpath ellipse;
  ellipse.anchors = {{cx, y, cx - k * r, y, cx + k * r, y, true},
                     {x + 2 * r, cy, x + 2 * r, cy - k * r, x + 2 * r, cy + k * r, true},
                     {cx, y + 2 * r, cx + k * r, y + 2 * r, cx - k * r, y + 2 * r, true},
                     {x, cy, x, cy + k * r, x, cy - k * r, true}};
  shape.path.subpaths = {ellipse};
  store_path_coordinates(shape.path, document.width(), document.height());
  shape.fill.color = {40, 120, 200};
  shape.stroke.enabled = true;
  shape.stroke.width = 4;
  shape.stroke.content.color = {200, 30, 60};
  Layer layer(document.allocate_layer_id(), "large", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(shape));
  update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()), nullptr);
  document.add_layer(std::move(layer));
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// The ellipse stands mostly off the canvas, its far side beyond what its window holds; moved
// back onto the canvas, step by step as a host drags or in one move, the canvas shows the
// ellipse drawn where it lands (a file made with it there), not the pixels the window held.
TEST(FarPath, AShapeCutByItsWindowIsDrawnAgainWhereItIsMoved) {
  const std::vector<std::uint8_t> far = large_shape_file(-1000.25, -40.5);
  const std::vector<std::uint8_t> landed = large_shape_file(-600.25, -40.5);
  test::HostEditor reference(landed);
  test::HostEditor dragged(far);
  test::HostEditor moved(far);
  ASSERT_TRUE(reference.is_open() && dragged.is_open() && moved.is_open());
  const std::uint64_t id = dragged.document().layers().back().id();
  const auto move_to = [id](test::HostEditor& editor, std::int64_t x, std::int64_t y) {
    return editor.send(R"({"op":"move_layer","layerId":")" + std::to_string(id) + R"(","x":)" + std::to_string(x) +
                       R"(,"y":)" + std::to_string(y) + "}");
  };
  // The layer stands where its outline does, so each step goes on from where the last one left
  // it, as a host reading the layer's place back from the snapshot does.
  const auto place = [id](test::HostEditor& editor) {
    const nlohmann::json snapshot = nlohmann::json::parse(editor.snapshot());
    for (const nlohmann::json& layer : snapshot.at("layers")) {
      if (layer.at("id") == std::to_string(id)) return std::pair{layer.at("x").get<std::int64_t>(), layer.at("y").get<std::int64_t>()};
    }
    ADD_FAILURE() << "no layer " << id;
    return std::pair<std::int64_t, std::int64_t>{0, 0};
  };
  const auto [start_x, start_y] = place(dragged);
  for (int step = 1; step <= 8; ++step) {
    const auto [x, y] = place(dragged);
    ASSERT_EQ(move_to(dragged, x + 50, y), "");
  }
  EXPECT_EQ(place(dragged), std::make_pair(start_x + 400, start_y));
  ASSERT_EQ(move_to(moved, start_x + 400, start_y), "");
  const test::HostImage expected = reference.render();
  EXPECT_EQ(test::render_difference(dragged.render(), expected), test::RenderDifference{});
  EXPECT_EQ(test::render_difference(moved.render(), expected), test::RenderDifference{});
  // What the layer holds past its window is at most what the ring moves keep past it holds.
  const Layer& held = *dragged.document().find_layer(id);
  const Rect area = held.vector_shape()->raster_area;
  const auto pixels = [](Rect r) { return std::int64_t{r.width} * r.height; };
  const Rect near{area.x - kPathRasterSlack, area.y - kPathRasterSlack, area.width + 2 * kPathRasterSlack,
                  area.height + 2 * kPathRasterSlack};
  EXPECT_LE(pixels(held.bounds()) - pixels(intersect_rect(held.bounds(), area)), pixels(near) - pixels(area));
}

}  // namespace
}  // namespace kestro
