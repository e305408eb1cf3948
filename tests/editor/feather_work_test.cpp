// What a feather costs a command is bounded by the canvas, not by the feather: the samples the
// feather blur works out (feather_blur_samples_worked) for opening a file, a crop, a resize, a
// free turn, a move off the canvas, the move back and a drag, on small canvases where a blur
// over the feather's whole reach would cost thousands of times more, for shapes and for pixel
// layers' vector masks of every density, feathers up to the largest a file can ask for, and
// places inside, across an edge of and off the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host_editor.h"
#include "model/layer.h"
#include "model/layer_vector_mask.h"
#include "model/mask_feather.h"
#include "model/mask_feather_window.h"
#include "model/vector_shape_content.h"
#include "psd/document/engine_drawing_mark.h"
#include "support/corpus_bytes.h"
#include "support/psd_layer_bytes.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

namespace kestro::test {
namespace {

struct Kind {
  const char* name;
  const char* file;
  const char* layer;
  bool shape;  // a shape layer: four planes blurred (alpha and colours); else a vector mask's one
};

const Kind kKinds[] = {
    {"shape", "psd-tools/layer_mask_data.psd", "1", true},
    {"pixel layer's vector mask", "psd-tools/mask_parameters.psd", "Rectangle 1", false},
};

Layer* named(std::vector<Layer>& layers, const std::string& name) {
  for (Layer& layer : layers) {
    if (layer.name() == name) return &layer;
  }
  return nullptr;
}

std::string move_to(std::uint64_t id, int x, int y) {
  return R"({"op":"move_layer","layerId":")" + std::to_string(id) + R"(","x":)" + std::to_string(x) +
         R"(,"y":)" + std::to_string(y) + "}";
}

// The kind's layer alone on a side x side canvas, moved by `shift` sides to the right, its
// outline given the feather and the density, written as another program keeps the file (the
// engine's drawing marks renamed, so that opening it draws the shape from its data).
std::vector<std::uint8_t> feathered_file(const Kind& kind, int side, double feather, std::uint8_t density,
                                         int shift) {
  HostEditor maker(corpus_bytes(kind.file));
  if (!maker.is_open()) return {};
  std::vector<std::uint64_t> others;
  for (const Layer& layer : maker.document().layers()) {
    if (layer.name() != kind.layer) others.push_back(layer.id());
  }
  for (const std::uint64_t id : others) {
    if (maker.send(R"({"op":"delete_layer","layerId":")" + std::to_string(id) + R"("})") != "") return {};
  }
  const std::string resize = R"({"op":"resize","width":)" + std::to_string(side) + R"(,"height":)" +
                             std::to_string(side) + "}";
  if (maker.send(resize) != "") return {};
  Layer* layer = named(maker.document().layers(), kind.layer);
  if (layer == nullptr) return {};
  if (shift != 0 && maker.send(move_to(layer->id(), layer->bounds().x + shift * side, layer->bounds().y)) != "") {
    return {};
  }
  layer = named(maker.document().layers(), kind.layer);
  const Rect canvas = Rect::from_size(side, side);
  if (kind.shape) {
    VectorShapeContent content = *layer->vector_shape();
    content.feather = feather;
    content.density = density;
    layer->set_vector_shape(std::move(content));
    update_vector_shape_raster(*layer, canvas, &maker.document().metadata().patterns);
  } else {
    LayerVectorMask mask = *layer->vector_mask();
    mask.feather = feather;
    mask.density = density;
    layer->set_vector_mask(std::move(mask));
    update_vector_mask_raster(*layer, canvas);
  }
  return blocks_renamed(maker.write_psd(), psd::kEngineDrawingKey);
}

// The samples the feather blur works out for `step`.
template <typename Step>
std::uint64_t samples_for(Step step) {
  const std::uint64_t before = feather_blur_samples_worked();
  step();
  return feather_blur_samples_worked() - before;
}

// What the canvas holds plus the blur's rows around it, for a command: the canvas grown by the
// margins a drawing is held over (256 pixels around it, and 256 more a move carries), and along
// each of its sides a band as deep as the blur reaches, for each plane the blur works on (a
// shape's alpha and colours, a vector mask's coverage). A blur over the canvas grown by the
// feather's reach works out several times more (the bands' corners, 4 R x R, and the rows
// around those).
std::uint64_t canvas_bound(int side, int reach, bool shape) {
  const std::uint64_t held = std::uint64_t(side) + 4 * 256;
  const std::uint64_t per_plane = held * held + 2 * std::uint64_t(reach) * 2 * held;
  return (shape ? 4 : 1) * per_plane;
}

TEST(FeatherWork, ACommandBlursNoMoreThanTheCanvasHoldsWhateverTheFeather) {
  for (const Kind& kind : kKinds) {
    for (const int side : {1, 200}) {
      for (const double feather : {2.0, 100.0, 1e9}) {
        for (const int density : {0, 128, 254, 255}) {
          for (const int shift : {0, 1, -3}) {  // inside, just past the right side, far left
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(side) + " px, feather " +
                         std::to_string(feather) + ", density " + std::to_string(density) + ", shifted " +
                         std::to_string(shift) + " sides");
            const std::vector<std::uint8_t> file = feathered_file(kind, side, feather, std::uint8_t(density), shift);
            ASSERT_FALSE(file.empty());
            const std::uint64_t bound = canvas_bound(side, mask_feather_reach(feather), kind.shape);
            std::unique_ptr<HostEditor> editor;
            const std::uint64_t opened = samples_for([&] { editor = std::make_unique<HostEditor>(file); });
            ASSERT_TRUE(editor->is_open()) << editor->open_error();
            EXPECT_LE(opened, bound) << "open";
            const Layer& opened_layer = *named(editor->document().layers(), kind.layer);
            const double opened_feather =
                kind.shape ? opened_layer.vector_shape()->feather : opened_layer.vector_mask()->feather;
            ASSERT_EQ(mask_feather_reach(opened_feather), mask_feather_reach(feather));
            const std::uint64_t id = opened_layer.id();
            const std::string half = std::to_string(std::max(1, side / 2));
            const std::string canvas_steps[] = {
                R"({"op":"crop","x":0,"y":0,"width":)" + half + R"(,"height":)" + half + "}",
                R"({"op":"resize","width":)" + half + R"(,"height":)" + half + "}",
                R"({"op":"rotate","degrees":30})",
            };
            for (const std::string& step : canvas_steps) {
              std::string error;
              const std::uint64_t worked = samples_for([&] { error = editor->send(step); });
              EXPECT_EQ(error, "") << step;
              EXPECT_LE(worked, bound) << step;
              ASSERT_EQ(editor->send(R"({"op":"undo"})"), "");
            }
            const Rect place = editor->document().find_layer(id)->bounds();
            const std::string moves[] = {move_to(id, side + 10, place.y), move_to(id, place.x, place.y),
                                         move_to(id, place.x + 3, place.y + 2), move_to(id, place.x + 6, place.y + 4)};
            for (std::size_t i = 0; i < std::size(moves); ++i) {
              std::string error;
              const std::uint64_t worked = samples_for([&] { error = editor->send(moves[i]); });
              EXPECT_EQ(error, "") << moves[i];
              EXPECT_LE(worked, bound) << moves[i];
              // The move back draws what comes into view with a margin around it; the small
              // moves after it carry that along and blur nothing.
              if (i >= 2) {
                EXPECT_EQ(worked, 0u) << moves[i];
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestro::test
