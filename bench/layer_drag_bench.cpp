// Benchmarks of dragging a layer: 100 moves of a few pixels, as a host sends them while the
// pointer moves, of a 1200 x 900 layer on 6000 x 4000 and 8000 x 8000 canvases, without a
// vector mask and with an elliptic one (plain, inverted, feathered by 8 pixels), whose points
// stand where a file of the document keeps them: inside the canvas, and across its right edge
// with two thirds of it beyond, dragged in (left) and out again, so that what lay beyond comes
// into view. Also psd-tools/mask_parameters.psd resized to 6000 x 6000 by the resize command:
// its pixel layer and its masked layer "Rectangle 1" dragged where they stand, and "Rectangle 1"
// placed at x = 3000 across the right edge, by 100 moves of 3 pixels in and out. Each row prints
// the time per drag, what 30 moves add to the process (peak growth, measured in a child of its
// own) and to history, and whether the document saved after the drags and opened again renders
// as the document does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_paths.h"
#include "editor/command_protocol.h"
#include "editor/dazo_editor.h"
#include "editor_host.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/psd_documents.h"
#include "model/layer_vector_mask.h"
#include "model/vector_path.h"
#include "peak_memory.h"
#include "support/corpus_bytes.h"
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

enum DragPlace : int { kInside = 0, kAcrossEdge = 1 };

constexpr int kLayerWidth = 1200;
constexpr int kLayerHeight = 900;
constexpr int kLeft = 1000;
constexpr int kTop = 800;

// Where the layer's left side stands: inside the canvas, or 400 pixels in from its right edge
// (800 of the layer's pixels beyond it).
int layer_left(int width, int place) { return place == kAcrossEdge ? width - 400 : kLeft; }

// The canvas with one opaque layer where asked, masked as asked; its mask drawn as after
// opening a file.
std::unique_ptr<Editor> drag_editor(int width, int height, int kind, int place) {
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
  const int left = layer_left(width, place);
  Layer layer(document.allocate_layer_id(), "dragged", std::move(pixels));
  layer.set_bounds({left, kTop, kLayerWidth, kLayerHeight});
  if (kind != kNoMask) {
    LayerVectorMask mask;
    mask.path.subpaths = {bench::ellipse_subpath(left, kTop, kLayerWidth, kLayerHeight)};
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

void move_layer_to(Editor& editor, std::uint64_t id, int x, int y) {
  const std::string command = R"({"op":"move_layer","layerId":")" + std::to_string(id) +
                              R"(","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}";
  dispatch_command(&editor, command.c_str());
}

// Moves the layer by (step_x, step_y) per move, `steps` times, from where it stands.
void drag(Editor& editor, std::uint64_t id, int steps, int step_x, int step_y) {
  const Layer& layer = *editor.current.document.find_layer(id);
  int x = layer.bounds().x;
  int y = layer.bounds().y;
  for (int i = 0; i < steps; ++i) {
    x += step_x;
    y += step_y;
    move_layer_to(editor, id, x, y);
  }
}

// Whether the document, saved and opened again, renders as the document does.
std::string reopened_render(Editor& editor) {
  DazoEditor* handle = reinterpret_cast<DazoEditor*>(&editor);
  std::size_t length = 0;
  std::uint8_t* file = dazo_editor_write_psd(handle, 0, &length);
  if (file == nullptr) return std::string("not saved: ") + dazo_editor_last_error();
  DazoEditor* reopened = dazo_editor_open_psd(file, length);
  dazo_editor_free(file);
  if (reopened == nullptr) return std::string("not reopened: ") + dazo_editor_last_error();
  const std::vector<std::uint8_t> want = bench::host_render(handle);
  const std::vector<std::uint8_t> got = bench::host_render(reopened);
  dazo_editor_close(reopened);
  if (want.empty() || want.size() != got.size()) return "renders differ in size";
  std::size_t differ = 0;
  for (std::size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
  return differ == 0 ? "renders as the document" : "renders " + std::to_string(differ) + " bytes apart";
}

// Times `drags` of 100 moves of (step_x, step_y), every other one back, after printing what
// 30 moves add (in a child); prints the time per drag and the reopened render.
void time_drags(benchmark::State& state, Editor& editor, std::uint64_t id, const std::string& name,
                int step_x, int step_y) {
  const double peak = peak_growth_mib([&] {
    drag(editor, id, 30, step_x, step_y);
    std::printf("%s: 30 moves leave history %.1f MiB of its own;", name.c_str(),
                history_only_bytes(editor) / 1048576.0);
    std::fflush(stdout);
  });
  std::printf(" peak growth %.1f MiB\n", peak);
  int direction = 1;
  double total = 0;
  int drags = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    drag(editor, id, 100, direction * step_x, direction * step_y);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++drags;
    direction = -direction;
  }
  std::printf("%s: %.1f ms per drag of 100 moves; saved and reopened, %s\n", name.c_str(),
              total / drags * 1000.0, reopened_render(editor).c_str());
  state.counters["peak_MiB_30_moves"] = peak;
}

// Arguments: canvas width and height, the mask (DragMask), the place (DragPlace). Time per drag
// of 100 moves: by (3, 2) inside the canvas, by (-3, 2) from across the edge (into the canvas
// first).
void BM_LayerDrag(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  const int kind = int(state.range(2));
  const int place = int(state.range(3));
  auto editor = drag_editor(width, height, kind, place);
  const std::uint64_t id = *editor->current.document.active_layer_id();
  const std::string name = std::to_string(width) + " x " + std::to_string(height) + ", " +
                           drag_mask_name(kind) + (place == kAcrossEdge ? " across the edge" : "");
  time_drags(state, *editor, id, name, place == kAcrossEdge ? -3 : 3, 2);
}
BENCHMARK(BM_LayerDrag)
    ->ArgsProduct({{6000}, {4000}, {kNoMask, kPlainMask, kInvertedMask, kFeatheredMask}, {kInside}})
    ->ArgsProduct({{8000}, {8000}, {kNoMask, kPlainMask, kInvertedMask, kFeatheredMask}, {kInside}})
    ->ArgsProduct({{6000}, {4000}, {kNoMask, kPlainMask, kInvertedMask, kFeatheredMask}, {kAcrossEdge}})
    ->ArgsProduct({{8000}, {8000}, {kNoMask, kPlainMask, kInvertedMask, kFeatheredMask}, {kAcrossEdge}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

enum MaskParametersDrag : int { kPixelLayer = 0, kMaskedInside = 1, kMaskedAcrossEdge = 2 };

const Layer* first_layer(const std::vector<Layer>& layers, bool masked) {
  for (const Layer& layer : layers) {
    if (bool(layer.vector_mask()) == masked && layer.kind() != LayerKind::group) return &layer;
    if (const Layer* found = first_layer(layer.children(), masked)) return found;
  }
  return nullptr;
}

// psd-tools/mask_parameters.psd resized to 6000 x 6000: its pixel layer, or "Rectangle 1" (its
// vector mask feathered, density 250) where it stands, or placed at x = 3000 across the right
// edge; dragged by 100 moves of 3 pixels along x (in from the edge first).
void BM_MaskParametersDrag(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::vector<std::uint8_t> file = test::corpus_bytes("psd-tools/mask_parameters.psd");
  std::unique_ptr<Editor> editor = open_psd_editor(file.data(), file.size());
  if (!editor) {
    state.SkipWithError("mask_parameters.psd does not open");
    return;
  }
  dispatch_command(editor.get(), R"({"op":"resize","width":6000,"height":6000})");
  const Layer* layer = first_layer(editor->current.document.layers(), which != kPixelLayer);
  if (layer == nullptr || (which != kPixelLayer && layer->name() != "Rectangle 1")) {
    state.SkipWithError("mask_parameters.psd lacks its layers");
    return;
  }
  const std::uint64_t id = layer->id();
  if (which == kMaskedAcrossEdge) move_layer_to(*editor, id, 3000, layer->bounds().y);
  dispatch_command(editor.get(), R"({"op":"reset_history"})");
  const char* names[] = {"mask_parameters 6000 x 6000, pixel layer",
                         "mask_parameters 6000 x 6000, Rectangle 1",
                         "mask_parameters 6000 x 6000, Rectangle 1 at x 3000 across the edge"};
  time_drags(state, *editor, id, names[which], which == kMaskedAcrossEdge ? -3 : 3, 0);
}
BENCHMARK(BM_MaskParametersDrag)
    ->Arg(kPixelLayer)
    ->Arg(kMaskedInside)
    ->Arg(kMaskedAcrossEdge)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
