// Benchmarks of dragging a layer: 100 moves of a few pixels, as a host sends them while the
// pointer moves, of a 1200 x 900 layer on 6000 x 4000 and 8000 x 8000 canvases, without a
// vector mask and with an elliptic one (plain, inverted, feathered by 8 pixels), whose points
// stand where a file of the document keeps them. Each row prints the time per drag and what
// 30 moves add to the process (peak growth, measured in a child of its own) and to history.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "model/layer_vector_mask.h"
#include "model/vector_path.h"
#include "peak_memory.h"
#include "vector/vector_mask_raster.h"

namespace kestro {
namespace {

enum DragMask : int { kNoMask = 0, kPlainMask = 1, kInvertedMask = 2, kFeatheredMask = 3 };

const char* drag_mask_name(int kind) {
  switch (kind) {
    case kPlainMask:
      return "plain vector mask";
    case kInvertedMask:
      return "inverted vector mask";
    case kFeatheredMask:
      return "vector mask feathered 8 px";
    default:
      return "pixel layer";
  }
}

constexpr int kLayerWidth = 1200;
constexpr int kLayerHeight = 900;
constexpr int kLeft = 1000;
constexpr int kTop = 800;

// The ellipse inscribed in the rectangle, as four cubic quarters.
VectorPath ellipse(double x0, double y0, double x1, double y1) {
  constexpr double kKappa = 0.5522847498307936;
  const double cx = (x0 + x1) / 2;
  const double cy = (y0 + y1) / 2;
  const double kx = (x1 - x0) / 2 * kKappa;
  const double ky = (y1 - y0) / 2 * kKappa;
  PathSubpath subpath;
  subpath.anchors = {{cx, y0, cx - kx, y0, cx + kx, y0, true},
                     {x1, cy, x1, cy - ky, x1, cy + ky, true},
                     {cx, y1, cx + kx, y1, cx - kx, y1, true},
                     {x0, cy, x0, cy + ky, x0, cy - ky, true}};
  VectorPath path;
  path.subpaths = {subpath};
  return path;
}

// The canvas with one opaque layer, masked as asked; its mask drawn as after opening a file.
std::unique_ptr<Editor> drag_editor(int width, int height, int kind) {
  auto editor = new_canvas_editor(width, height);
  Document& document = editor->current.document;
  PixelBuffer pixels(kLayerWidth, kLayerHeight, PixelFormat::rgba8());
  std::uint8_t* bytes = pixels.mutable_bytes().data();
  for (std::size_t i = 0; i < pixels.byte_size(); i += 4) {
    bytes[i] = std::uint8_t(i / 4 % 251);
    bytes[i + 1] = 90;
    bytes[i + 2] = std::uint8_t(i / 4 / kLayerWidth % 253);
    bytes[i + 3] = 255;
  }
  Layer layer(document.allocate_layer_id(), "dragged", std::move(pixels));
  layer.set_bounds({kLeft, kTop, kLayerWidth, kLayerHeight});
  if (kind != kNoMask) {
    LayerVectorMask mask;
    mask.path = ellipse(kLeft, kTop, kLeft + kLayerWidth, kTop + kLayerHeight);
    store_path_coordinates(mask.path, width, height);
    mask.invert = kind == kInvertedMask;
    mask.feather = kind == kFeatheredMask ? 8.0 : 0.0;
    layer.set_vector_mask(std::move(mask));
    update_vector_mask_raster(layer, Rect::from_size(width, height));
  }
  const std::uint64_t id = layer.id();
  document.add_layer(std::move(layer));
  document.set_active_layer(id);
  return editor;
}

// Moves the layer by (3, 2) per step (back when direction is -1), `steps` times, from where
// it stands.
void drag(Editor& editor, std::uint64_t id, int steps, int direction) {
  const Layer& layer = *editor.current.document.find_layer(id);
  int x = layer.bounds().x;
  int y = layer.bounds().y;
  for (int i = 0; i < steps; ++i) {
    x += 3 * direction;
    y += 2 * direction;
    const std::string command = R"({"op":"move_layer","layerId":")" + std::to_string(id) +
                                R"(","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}";
    dispatch_command(&editor, command.c_str());
  }
}

// Arguments: canvas width and height, the mask (DragMask). Time per drag of 100 moves.
void BM_LayerDrag(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  const int kind = int(state.range(2));
  auto editor = drag_editor(width, height, kind);
  const std::uint64_t id = *editor->current.document.active_layer_id();
  const double peak = peak_growth_mib([&] {
    drag(*editor, id, 30, 1);
    std::printf("%d x %d, %s: 30 moves leave history %.1f MiB of its own;", width, height,
                drag_mask_name(kind), history_only_bytes(*editor) / 1048576.0);
    std::fflush(stdout);
  });
  std::printf(" peak growth %.1f MiB\n", peak);
  int direction = 1;
  double total = 0;
  int drags = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    drag(*editor, id, 100, direction);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++drags;
    direction = -direction;
  }
  std::printf("%d x %d, %s: %.1f ms per drag of 100 moves\n", width, height, drag_mask_name(kind),
              total / drags * 1000.0);
  state.counters["peak_MiB_30_moves"] = peak;
}
BENCHMARK(BM_LayerDrag)
    ->ArgsProduct({{6000}, {4000}, {kNoMask, kPlainMask, kInvertedMask, kFeatheredMask}})
    ->Args({8000, 8000, kNoMask})
    ->Args({8000, 8000, kPlainMask})
    ->Args({8000, 8000, kInvertedMask})
    ->Args({8000, 8000, kFeatheredMask})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
