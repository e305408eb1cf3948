// Shapes drawn from their data (a vector-mask density below 255, a feather, an inverted
// outline) and fills that show everywhere, as a host opens, drags, saves and reads them: a
// drag is one move to the same place, what every reader of a layer's look sees is the shape's
// drawing over its whole window (rasterize_vector_shape over it), moves keep the history
// small, and a file whose stored pixels such a shape replaces opens within a small budget.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/history.h"
#include "host_editor.h"
#include "model/document.h"
#include "model/layer_vector_mask.h"
#include "model/shape_drawing.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"
#include "support/pixel_bytes.h"
#include "vector/shape_raster.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

std::string data_shape_move(std::uint64_t id, long x, long y) {
  return R"({"op":"move_layer","layerId":")" + std::to_string(id) + R"(","x":)" + std::to_string(x) +
         R"(,"y":)" + std::to_string(y) + "}";
}

// The layer's place as the host's snapshot gives it.
std::pair<long, long> place_of(test::HostEditor& editor, std::uint64_t id) {
  const nlohmann::json snapshot = nlohmann::json::parse(editor.snapshot());
  for (const nlohmann::json& layer : snapshot.at("layers")) {
    if (layer.at("id") == std::to_string(id)) return {layer.at("x").get<long>(), layer.at("y").get<long>()};
  }
  ADD_FAILURE() << "no layer " << id;
  return {0, 0};
}

// The layer's whole drawing against the drawing of its shape over the area it is held over
// at once (rasterize_vector_shape over it): the same pixels over the rectangle the whole
// drawing covers, and the layer's own pixels cut to what differs from the colour beyond.
void expect_whole_drawing(const Layer& layer, const Document& document, const std::string& what) {
  const VectorShapeContent& shape = *layer.vector_shape();
  const Rect canvas = Rect::from_size(document.width(), document.height());
  const Rect area = vector_shape_raster_area(layer, shape, canvas);
  const VectorPaintBounds paint = vector_shape_paint_bounds(layer, shape, canvas);
  const ShapeRasterResult drawn = rasterize_vector_shape(shape, area, &document.metadata().patterns, &layer, &paint);
  const PathRaster reference{area, drawn.bounds, drawn.image, {0, 0, 0, 0}};
  const Layer whole = layer_with_whole_shape_drawing(layer, canvas);
  EXPECT_EQ(whole.bounds(), shape_whole_drawing_rect(layer, canvas)) << what;
  EXPECT_EQ(test::stored_bytes(whole.pixels()), test::stored_bytes(path_raster_pixels_over(reference, whole.bounds())))
      << what;
  EXPECT_EQ(test::stored_bytes(layer.pixels()), test::stored_bytes(path_raster_pixels_over(reference, layer.bounds())))
      << what;
}

// layer_mask_data's "1" (id 2, density 204: its fill shows faintly over all of the canvas) and
// "4" (id 5, feathered by 2 with a raster mask): a seeded drag of 40 moves of -5..5 pixels,
// each to an absolute place as a host sends them, leaves what one move to the same place
// leaves: the place moved by exactly the steps, the same render, the drawing of the moved
// shape over its whole window, and a saved file that shows it. Undone step by step (25 moves,
// within what history keeps), the render is the opened file's again.
TEST(DataShape, ADragIsOneMoveToTheSamePlace) {
  for (const std::uint64_t id : {std::uint64_t{2}, std::uint64_t{5}}) {
    for (const int moves : {40, 25}) {
      SCOPED_TRACE("layer " + std::to_string(id) + ", " + std::to_string(moves) + " moves");
      const std::vector<std::uint8_t> file = test::corpus_bytes("psd-tools/layer_mask_data.psd");
      test::HostEditor dragged(file);
      ASSERT_TRUE(dragged.is_open()) << dragged.open_error();
      const Layer& opened = *dragged.document().find_layer(id);
      ASSERT_TRUE(opened.vector_shape());
      ASSERT_TRUE(opened.vector_shape()->density != 255 || opened.vector_shape()->feather > 0.05);
      const test::HostImage start_render = dragged.render();
      auto [x, y] = place_of(dragged, id);
      std::mt19937 random(11 + id);
      std::uniform_int_distribution<int> step(-5, 5);
      int steps = 0;
      for (int i = 0; i < moves; ++i) {
        const int dx = step(random), dy = step(random);
        x += dx;
        y += dy;
        steps += dx != 0 || dy != 0;
        ASSERT_EQ(dragged.send(data_shape_move(id, x, y)), "");
        ASSERT_EQ(place_of(dragged, id), std::make_pair(x, y));
      }
      test::HostEditor moved(file);
      ASSERT_EQ(moved.send(data_shape_move(id, x, y)), "");
      EXPECT_EQ(place_of(moved, id), std::make_pair(x, y));
      const test::HostImage render = moved.render();
      EXPECT_EQ(test::render_difference(dragged.render(), render), test::RenderDifference{});
      expect_whole_drawing(*dragged.document().find_layer(id), dragged.document(), "dragged");
      test::HostEditor reopened(dragged.write_psd());
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(test::render_difference(reopened.render(), render), test::RenderDifference{});
      if (steps <= 30) {
        for (int i = 0; i < steps; ++i) ASSERT_EQ(dragged.send(R"({"op":"undo"})"), "");
        EXPECT_EQ(test::render_difference(dragged.render(), start_render), test::RenderDifference{});
      }
    }
  }
}

// adjustment-fillers' "Color Fill 1" is a colour fill whose vector mask has no subpath, and
// layers/gradient-fill's "Gradient Fill 1" a gradient laid out on the canvas with a mask that
// hides nothing: each covers the canvas and has no edge. Moved anywhere, it leaves the render
// as it was, in the document and in the file it saves.
TEST(DataShape, AFillThatCoversEverythingStaysWhereItIs) {
  struct Case {
    const char* file;
    std::uint64_t id;
    const char* name;
  };
  for (const Case& c : {Case{"psd-tools/adjustment-fillers.psd", 2, "Color Fill 1"},
                        Case{"psd-tools/layers/gradient-fill.psd", 1, "Gradient Fill 1"}}) {
    SCOPED_TRACE(c.file);
    test::HostEditor editor(test::corpus_bytes(c.file));
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    const Layer& fill = *editor.document().find_layer(c.id);
    ASSERT_EQ(fill.name(), c.name);
    ASSERT_TRUE(fill.vector_shape());
    ASSERT_TRUE(fill.vector_shape()->path.empty());
    const test::HostImage before = editor.render();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{15, 10}, {600, 0}, {-40, 300}, {-7, 11}}) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      ASSERT_EQ(editor.send(data_shape_move(c.id, x, y)), "");
      EXPECT_EQ(test::render_difference(editor.render(), before), test::RenderDifference{});
      test::HostEditor reopened(editor.write_psd());
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(test::render_difference(reopened.render(), before), test::RenderDifference{});
    }
  }
}

// An ellipse of about 40,000 pixels with a fill and a stroke, its outline at density 128,
// feathered by 6 or inverted, in a file the engine writes.
std::vector<std::uint8_t> shape_file(int width, int height, std::uint8_t density, double feather, bool invert) {
  Document document(width, height, PixelFormat::rgb8());
  VectorShapeContent shape;
  shape.path.subpaths = {test::ellipse(300.25, 200.5, 540.25, 410.5)};
  store_path_coordinates(shape.path, width, height);
  shape.fill.color = {40, 120, 200};
  shape.stroke.enabled = true;
  shape.stroke.width = 5;
  shape.stroke.content.color = {200, 30, 60};
  shape.density = density;
  shape.feather = feather;
  shape.invert = invert;
  Layer layer(document.allocate_layer_id(), "shape", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(shape));
  update_vector_shape_raster(layer, Rect::from_size(width, height), nullptr);
  document.add_layer(std::move(layer));
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// 30 moves of such a shape on a 3000 x 3000 canvas (where each whole-window drawing takes
// 36 MiB or more) stay undoable, their steps sharing the moved raster.
TEST(DataShape, ThirtyMovesStayUndoable) {
  for (const auto& [density, feather, invert] :
       std::vector<std::tuple<std::uint8_t, double, bool>>{{128, 0.0, false}, {255, 6.0, false}, {255, 0.0, true}}) {
    SCOPED_TRACE(std::to_string(density) + " " + std::to_string(feather) + " " + std::to_string(invert));
    test::HostEditor editor(shape_file(3000, 3000, density, feather, invert));
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    const std::uint64_t id = editor.document().layers().back().id();
    auto [x, y] = place_of(editor, id);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(editor.send(data_shape_move(id, x += 3, y -= 2)), "");
    EXPECT_EQ(editor.editor().undo.size(), 30u);
    EXPECT_LT(undo_only_bytes(editor.editor()), std::uint64_t{4} << 20);
    expect_whole_drawing(*editor.document().find_layer(id), editor.document(), "moved");
  }
}

// The stored pixels of a shape drawn from its data give way to the drawing: a read neither
// decodes nor charges them, so a budget that holds the file's composite but not those pixels
// beside it opens the file, and the layer is the drawing over its whole window.
TEST(DataShape, StoredPixelsAShapeReplacesAreNotRead) {
  const std::vector<std::uint8_t> file = shape_file(2000, 1500, 128, 0.0, false);
  psd::ReadOptions options;
  options.memory_budget = 16u << 20;  // the composite takes 9 MB, the stored pixels 12 MB
  const Document document = psd::DocumentIo::read(file, options);
  const Layer& layer = document.layers().back();
  ASSERT_TRUE(layer.vector_shape());
  EXPECT_LT(layer.pixels().byte_size(), std::size_t{1} << 20);
  expect_whole_drawing(layer, document, "opened");
}

// psd-tools/layer_mask_data.psd with wide feathers: the shape "4" feathered by 100, the shape "1"
// (density 204) by 60, and the pixel layer "0" given the outline of "4" as a vector mask feathered
// by 120, saved as another program saves them (no mark of the engine's drawings).
std::vector<std::uint8_t> wide_feather_file() {
  Document document = psd::DocumentIo::read(test::corpus_bytes("psd-tools/layer_mask_data.psd"), {});
  VectorPath outline;
  for (Layer& layer : document.layers()) {
    if (layer.name() == "4") outline = layer.vector_shape()->path;
  }
  for (Layer& layer : document.layers()) {
    if (layer.vector_shape()) {
      VectorShapeContent shape = *layer.vector_shape();
      if (layer.name() == "4") shape.feather = 100;
      if (layer.name() == "1") shape.feather = 60;
      layer.set_vector_shape(std::move(shape));
      layer.metadata()["kestro.vector.raster_status"] = "psd_raster_preview";
    } else if (layer.name() == "0") {
      LayerVectorMask mask;
      mask.path = outline;
      mask.feather = 120;
      layer.set_vector_mask(std::move(mask));
    }
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// Every layer's place as the host's snapshot gives it, in the snapshot's order.
std::vector<std::array<long, 4>> places_of(test::HostEditor& editor) {
  std::vector<std::array<long, 4>> out;
  const nlohmann::json snapshot = nlohmann::json::parse(editor.snapshot());
  for (const nlohmann::json& layer : snapshot.at("layers")) {
    out.push_back({layer.at("x").get<long>(), layer.at("y").get<long>(), layer.at("width").get<long>(),
                   layer.at("height").get<long>()});
  }
  return out;
}

// Seeded sessions on that file: moves of the two shapes, each to an absolute place, crops,
// resizes, turns by any angle, undos, redos, and saves that go on editing the reopened file. At
// every state the file the document writes opens, renders as the document does and puts every
// layer where the document does; and a move of a shape carries its place by exactly the step, in
// the document and in that file, to the same render.
TEST(DataShape, WideFeathersThroughSeededSessions) {
  const std::vector<std::uint8_t> file = wide_feather_file();
  for (const std::uint32_t seed : {3u}) {
    std::mt19937 random(seed);
    std::unique_ptr<test::HostEditor> editor = std::make_unique<test::HostEditor>(file);
    ASSERT_TRUE(editor->is_open()) << editor->open_error();
    std::string done = "seed " + std::to_string(seed) + ":";
    for (int step = 0; step < 12; ++step) {
      const nlohmann::json snapshot = nlohmann::json::parse(editor->snapshot());
      const long width = snapshot.at("width").get<long>();
      const long height = snapshot.at("height").get<long>();
      std::string command;
      switch (std::uniform_int_distribution<int>(0, 6)(random)) {
        case 0:
        case 1: {
          const std::string name = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? "1" : "4";
          for (const nlohmann::json& layer : snapshot.at("layers")) {
            if (layer.at("name") != name) continue;
            std::uniform_int_distribution<long> by(-40, 40);
            command = nlohmann::json{{"op", "move_layer"},
                                     {"layerId", layer.at("id")},
                                     {"x", layer.at("x").get<long>() + by(random)},
                                     {"y", layer.at("y").get<long>() + by(random)}}
                          .dump();
          }
          break;
        }
        case 2: {
          const long x = std::uniform_int_distribution<long>(0, width / 4)(random);
          const long y = std::uniform_int_distribution<long>(0, height / 4)(random);
          command = nlohmann::json{{"op", "crop"}, {"x", x}, {"y", y}, {"width", width - x - width / 8},
                                   {"height", height - y - height / 8}}
                        .dump();
          break;
        }
        case 3:
          command = nlohmann::json{{"op", "resize"},
                                   {"width", std::uniform_int_distribution<long>(120, 320)(random)},
                                   {"height", std::uniform_int_distribution<long>(120, 320)(random)}}
                        .dump();
          break;
        case 4:
          command = nlohmann::json{{"op", "rotate"}, {"degrees", std::uniform_int_distribution<int>(-40, 40)(random)}}
                        .dump();
          break;
        case 5:
          command = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? R"({"op":"undo"})" : R"({"op":"redo"})";
          break;
        default:
          command = "save and reopen";
          break;
      }
      done += " " + command;
      SCOPED_TRACE(done);
      if (command == "save and reopen") {
        editor = std::make_unique<test::HostEditor>(editor->write_psd());
        ASSERT_TRUE(editor->is_open()) << editor->open_error();
      } else {
        const std::string error = editor->send(command);
        // Nothing to undo or redo is the only refusal the session meets.
        if (command.find("undo") == std::string::npos && command.find("redo") == std::string::npos) {
          ASSERT_EQ(error, "");
        }
      }
      test::HostEditor reopened(editor->write_psd());
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(test::render_difference(editor->render(), reopened.render()), test::RenderDifference{});
      EXPECT_EQ(places_of(*editor), places_of(reopened));
      // A shape (in turns) moved by (7, -4) stands exactly that far from where it stood, as it
      // does moved so in the file written.
      const nlohmann::json layers = nlohmann::json::parse(editor->snapshot()).at("layers");
      for (std::size_t i = 0; i < layers.size(); ++i) {
        const nlohmann::json& layer = layers[i];
        if (layer.at("name") != (step % 2 == 0 ? "1" : "4") || layer.at("width").get<long>() == 0) continue;
        const std::string move = nlohmann::json{{"op", "move_layer"},
                                                {"layerId", layer.at("id")},
                                                {"x", layer.at("x").get<long>() + 7},
                                                {"y", layer.at("y").get<long>() - 4}}
                                     .dump();
        test::HostEditor moved = test::HostEditor::clone(*editor);
        ASSERT_EQ(moved.send(move), "");
        std::vector<std::array<long, 4>> want = places_of(*editor);
        want[i][0] += 7;
        want[i][1] -= 4;
        EXPECT_EQ(places_of(moved), want) << move;
        test::HostEditor moved_file(editor->write_psd());
        const nlohmann::json file_layers = nlohmann::json::parse(moved_file.snapshot()).at("layers");
        ASSERT_EQ(moved_file.send(nlohmann::json{{"op", "move_layer"},
                                                 {"layerId", file_layers[i].at("id")},
                                                 {"x", layer.at("x").get<long>() + 7},
                                                 {"y", layer.at("y").get<long>() - 4}}
                                      .dump()),
                  "");
        EXPECT_EQ(places_of(moved_file), want) << move;
        EXPECT_EQ(test::render_difference(moved.render(), moved_file.render()), test::RenderDifference{}) << move;
      }
    }
  }
}

// The files written by two documents open to the same layers and render alike: the layers'
// whole drawings at the same bounds with the same bytes. (A file marks a shape whose pixels
// the engine drew from it, which a layer holding a copy of that drawing is not.)
void expect_same_files(test::HostEditor& a, test::HostEditor& b, const std::string& what) {
  test::HostEditor x(a.write_psd());
  test::HostEditor y(b.write_psd());
  ASSERT_TRUE(x.is_open() && y.is_open()) << what;
  EXPECT_EQ(test::render_difference(x.render(), y.render()), test::RenderDifference{}) << what;
  const Document& p = x.document();
  const Document& q = y.document();
  ASSERT_EQ(p.layers().size(), q.layers().size()) << what;
  const Rect canvas = Rect::from_size(p.width(), p.height());
  for (std::size_t i = 0; i < p.layers().size(); ++i) {
    const Layer u = layer_with_whole_shape_drawing(p.layers()[i], canvas);
    const Layer v = layer_with_whole_shape_drawing(q.layers()[i], canvas);
    EXPECT_EQ(u.bounds(), v.bounds()) << what << ", layer " << i;
    EXPECT_EQ(test::stored_bytes(u.pixels()), test::stored_bytes(v.pixels())) << what << ", layer " << i;
  }
}

// What reads a layer's look sees its whole drawing: the render, the written file, hit testing,
// the layer's thumbnail, and commands that take the pixels (rasterize_layer, merge_down),
// against the same document whose shape layer holds its whole drawing as its pixels.
TEST(DataShape, ReadersSeeTheWholeWindowsDrawing) {
  for (const auto& [density, invert] : std::vector<std::pair<std::uint8_t, bool>>{{128, false}, {255, true}}) {
    SCOPED_TRACE(std::to_string(density) + (invert ? " inverted" : ""));
    const std::vector<std::uint8_t> file = shape_file(800, 600, density, 0.0, invert);
    test::HostEditor bounded(file);
    test::HostEditor whole(file);
    ASSERT_TRUE(bounded.is_open() && whole.is_open());
    const std::uint64_t id = bounded.document().layers().back().id();
    // A move, so that the inverted shape (read as its stored pixels) is drawn by the engine.
    ASSERT_EQ(bounded.send(data_shape_move(id, place_of(bounded, id).first + 4, place_of(bounded, id).second + 3)), "");
    ASSERT_EQ(whole.send(data_shape_move(id, place_of(whole, id).first + 4, place_of(whole, id).second + 3)), "");
    ASSERT_TRUE(shape_drawing_held_apart(*bounded.document().find_layer(id)));
    Layer& twin = *whole.document().find_layer(id);
    twin = layer_with_whole_shape_drawing(twin, Rect::from_size(800, 600));
    ASSERT_FALSE(shape_drawing_held_apart(twin));

    EXPECT_EQ(test::render_difference(bounded.render(), whole.render()), test::RenderDifference{});
    expect_same_files(bounded, whole, "as moved");
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{5, 5}, {420, 300}, {305, 305}, {799, 599}}) {
      EXPECT_EQ(dazo_editor_hit_test(bounded.handle(), x, y), dazo_editor_hit_test(whole.handle(), x, y))
          << x << ", " << y;
    }
    const auto thumbnail = [id](test::HostEditor& editor) {
      int width = 0, height = 0;
      std::size_t length = 0;
      std::uint8_t* bytes =
          dazo_editor_render_layer(editor.handle(), std::to_string(id).c_str(), 256, &width, &height, &length);
      std::vector<std::uint8_t> out(bytes, bytes + length);
      dazo_editor_free(bytes);
      out.push_back(std::uint8_t(width));
      out.push_back(std::uint8_t(height));
      return out;
    };
    EXPECT_EQ(thumbnail(bounded), thumbnail(whole));
    for (const std::string& op : {std::string("rasterize_layer"), std::string("merge_down")}) {
      test::HostEditor a = test::HostEditor::clone(bounded);
      test::HostEditor b = test::HostEditor::clone(whole);
      const std::string command = R"({"op":")" + op + R"(","layerId":")" + std::to_string(id) + R"("})";
      ASSERT_EQ(a.send(command), b.send(command)) << op;
      EXPECT_EQ(test::render_difference(a.render(), b.render()), test::RenderDifference{}) << op;
      expect_same_files(a, b, op);
    }
  }
}

}  // namespace
}  // namespace kestro
