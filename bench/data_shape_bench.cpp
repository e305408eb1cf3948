// Opening and dragging shapes drawn from their data: a shape of about 300,000 pixels (an
// ellipse with a solid fill and a 6 px stroke) whose outline has a density of 128 (its fill
// then shows faintly over the whole canvas) or is feathered by 8 pixels, written by the
// engine's writer. The rows:
// - open: the 8000 x 8000 file with the density shape, and the 6000 x 4000 file with a
//   density shape and a feathered one, each over a white background layer as such files
//   usually are, against the same file without those shapes and against it with a plain shape
//   in the place of each (opened in turns in the same run: the median, and the peak growth of a
//   forked child opening it once). A file that does not open prints why;
// - drag: 100 moves of -5..5 pixels each (as a host sends them, each to an absolute place) of
//   a plain, a density and a feathered shape on 6000 x 4000 as opened from such a file: the
//   time per drag, the peak growth of the process over one drag (in a child of its own), the
//   undo states left and the bytes they hold of their own;
// - save: the opened 6000 x 4000 file with both shapes written again (as a host saves it),
//   against the file with plain shapes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_paths.h"
#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/psd_documents.h"
#include "model/document.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "peak_memory.h"
#include "psd/document/document_io.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

enum ShapeKind : int { kPlain = 0, kDensity = 1, kFeather = 2 };

const char* shape_kind_name(int kind) {
  switch (kind) {
    case kDensity:
      return "density 128";
    case kFeather:
      return "feathered 8 px";
    default:
      return "plain";
  }
}

// A layer of the given kind at (x, y): an ellipse of 700 x 550 (about 300,000 pixels).
Layer data_shape_layer(Document& document, int kind, double x, double y) {
  VectorShapeContent shape;
  shape.path.subpaths = {bench::ellipse_subpath(x, y, 700, 550)};
  store_path_coordinates(shape.path, document.width(), document.height());
  shape.fill.color = {40, 120, 200};
  shape.stroke.enabled = true;
  shape.stroke.width = 6;
  shape.stroke.content.color = {20, 20, 90};
  if (kind == kDensity) shape.density = 128;
  if (kind == kFeather) shape.feather = 8.0;
  Layer layer(document.allocate_layer_id(), std::string("Shape ") + shape_kind_name(kind), PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(shape));
  update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()), nullptr);
  return layer;
}

// A file of the canvas with one shape layer of each kind given, written by the engine; over a
// white background layer when asked.
std::vector<std::uint8_t> data_shape_file(int width, int height, const std::vector<int>& kinds,
                                          bool background = false) {
  Document document(width, height, PixelFormat::rgb8());
  if (background) {
    PixelBuffer white(width, height, PixelFormat::rgb8());
    white.clear(255);
    document.add_layer(Layer(document.allocate_layer_id(), "Background", std::move(white)));
  }
  double x = 400.25;
  for (const int kind : kinds) {
    document.add_layer(data_shape_layer(document, kind, x, 500.5));
    x += 1000;
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

double open_seconds(const std::vector<std::uint8_t>& bytes, std::string* error) {
  const auto start = std::chrono::steady_clock::now();
  try {
    std::unique_ptr<Editor> editor = open_psd_editor(bytes.data(), bytes.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return editor ? seconds : -1;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return -1;
  }
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Arguments: the canvas, then whether the file holds the density shape, the feathered one.
void BM_DataShapeOpen(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  std::vector<int> kinds;
  if (state.range(2) != 0) kinds.push_back(kDensity);
  if (state.range(3) != 0) kinds.push_back(kFeather);
  const std::vector<std::uint8_t> file = data_shape_file(width, height, kinds, true);
  const std::vector<std::uint8_t> reference =
      data_shape_file(width, height, std::vector<int>(kinds.size(), kPlain), true);
  const std::vector<std::uint8_t> without = data_shape_file(width, height, {}, true);
  std::string name = std::to_string(width) + " x " + std::to_string(height) + " with";
  for (const int kind : kinds) name += std::string(" a ") + shape_kind_name(kind) + " shape";
  std::string error;
  if (open_seconds(file, &error) < 0) {
    std::printf("%s: does not open: %s\n", name.c_str(), error.c_str());
    state.SkipWithError("the file does not open");
    return;
  }
  constexpr int kRounds = 5;
  std::vector<double> ours, theirs, bare;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(open_seconds(file, nullptr));
      theirs.push_back(open_seconds(reference, nullptr));
      bare.push_back(open_seconds(without, nullptr));
    }
  }
  const double peak = peak_growth_mib([&] { open_seconds(file, nullptr); });
  const double reference_peak = peak_growth_mib([&] { open_seconds(reference, nullptr); });
  const double ms = median_of(ours) * 1000, reference_ms = median_of(theirs) * 1000;
  const double bare_ms = median_of(bare) * 1000;
  std::printf("open %s over a white background: %.1f ms (peak %.0f MiB) against %.1f ms without those shapes "
              "(%.2fx) and %.1f ms (peak %.0f MiB) with plain shapes (%.2fx)\n",
              name.c_str(), ms, peak, bare_ms, ms / bare_ms, reference_ms, reference_peak, ms / reference_ms);
  std::fflush(stdout);
  state.counters["ms"] = ms;
  state.counters["without_ms"] = bare_ms;
  state.counters["plain_ms"] = reference_ms;
  state.counters["peak_MiB"] = peak;
}

// 100 moves of -5..5 pixels from where the layer stands, each to an absolute place.
void drag(Editor& editor, std::uint64_t id, std::mt19937& random) {
  std::uniform_int_distribution<int> step(-5, 5);
  const Rect start = editor.current.document.find_layer(id)->bounds();
  int x = start.x, y = start.y;
  for (int i = 0; i < 100; ++i) {
    x += step(random);
    y += step(random);
    const std::string command = R"({"op":"move_layer","layerId":")" + std::to_string(id) +
                                R"(","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}";
    dispatch_command(&editor, command.c_str());
  }
}

// Argument: the shape's kind. A 6000 x 4000 file with the one shape, opened.
void BM_DataShapeDrag(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::vector<std::uint8_t> file = data_shape_file(6000, 4000, {kind});
  std::unique_ptr<Editor> editor;
  try {
    editor = open_psd_editor(file.data(), file.size());
  } catch (const std::exception& e) {
    std::printf("drag of a %s shape: the file does not open: %s\n", shape_kind_name(kind), e.what());
    state.SkipWithError("the file does not open");
    return;
  }
  const std::uint64_t id = editor->current.document.layers().back().id();
  std::mt19937 random(7);
  const double peak = peak_growth_mib([&] {
    drag(*editor, id, random);
    std::printf("drag of a %s shape on 6000 x 4000: after 100 moves %zu undoable, undo states hold %.1f MiB;",
                shape_kind_name(kind), editor->undo.size(), undo_only_bytes(*editor) / 1048576.0);
    std::fflush(stdout);
  });
  std::printf(" peak growth %.1f MiB\n", peak);
  double total = 0;
  int drags = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    drag(*editor, id, random);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++drags;
  }
  std::printf("drag of a %s shape on 6000 x 4000: %.1f ms per drag of 100 moves\n", shape_kind_name(kind),
              total / drags * 1000.0);
  state.counters["peak_MiB"] = peak;
  state.counters["undoable"] = double(editor->undo.size());
}

double save_seconds(Editor& editor) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::uint8_t> bytes = psd::DocumentIo::write_layered_rgb8(editor.current.document, {});
  benchmark::DoNotOptimize(bytes.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DataShapeSave(benchmark::State& state) {
  const std::vector<std::uint8_t> file = data_shape_file(6000, 4000, {kDensity, kFeather});
  const std::vector<std::uint8_t> reference = data_shape_file(6000, 4000, {kPlain, kPlain});
  std::unique_ptr<Editor> editor = open_psd_editor(file.data(), file.size());
  std::unique_ptr<Editor> plain = open_psd_editor(reference.data(), reference.size());
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      ours.push_back(save_seconds(*editor));
      theirs.push_back(save_seconds(*plain));
    }
  }
  const double ms = median_of(ours) * 1000, reference_ms = median_of(theirs) * 1000;
  std::printf("save 6000 x 4000 with a density 128 and a feathered 8 px shape: %.1f ms against %.1f ms with plain "
              "shapes: %.2fx\n",
              ms, reference_ms, ms / reference_ms);
  state.counters["ms"] = ms;
  state.counters["plain_ms"] = reference_ms;
}

BENCHMARK(BM_DataShapeOpen)
    ->Args({8000, 8000, 1, 0})
    ->Args({6000, 4000, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataShapeDrag)->Arg(kPlain)->Arg(kDensity)->Arg(kFeather)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataShapeSave)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
