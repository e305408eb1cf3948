// Benchmarks of the editor: committing one command on a large document (copy-on-write makes
// it independent of the pixel count) and on one of many small layers, counting its layer
// records, writing the snapshot of a 500-layer document, the history's memory under selections
// and edits on an 8000 x 8000 canvas, and the magic wand there; a filter and an adjustment in a
// small selection of a 12 and a 64 megapixel layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>

#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/snapshot.h"
#include "peak_memory.h"
#include "photo_like.h"
#include "psd/document/layer_record_count.h"

namespace kestro {
namespace {

// A canvas of the given size: the background and 63 rgba8 layers of a quarter of its
// sides each (the re-open budget of 512 MiB leaves no room for 64 full 4000 x 3000
// layers), every one with pixel storage of its own.
std::unique_ptr<Editor> layered_editor(int width, int height) {
  auto editor = new_canvas_editor(width, height);
  Document& document = editor->current.document;
  for (int i = 1; i < 64; ++i) {
    Layer layer(document.allocate_layer_id(), "layer " + std::to_string(i),
                PixelBuffer(width / 4, height / 4, PixelFormat::rgba8()));
    layer.set_bounds({(i % 4) * width / 4, (i / 4 % 4) * height / 4, width / 4, height / 4});
    document.add_layer(std::move(layer));
  }
  return editor;
}

// Arguments: canvas width and height. The time per commit should not grow with them.
void BM_CommitCommandOn64Layers(benchmark::State& state) {
  auto editor = layered_editor(int(state.range(0)), int(state.range(1)));
  const char* commands[] = {R"({"op":"set_opacity","opacity":0.5})",
                            R"({"op":"set_opacity","opacity":1})"};
  std::size_t i = 0;
  for (auto _ : state) {
    dispatch_command(editor.get(), commands[i++ % 2]);
  }
  state.counters["undo_states"] = double(editor->undo.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommitCommandOn64Layers)
    ->Args({4000, 3000})
    ->Args({400, 300})
    ->Unit(benchmark::kMicrosecond);

// Arguments: the count of 1 x 1 layers beside the background, and whether they sit in groups of
// four. A command that changes one layer costs the copy of the tree and the size checks of its
// result, the count of layer records a save would write among them; a document of more records
// than a save writes (opened from such a file) counts the state the command started from too.
std::unique_ptr<Editor> many_layers_editor(int count, bool grouped) {
  auto editor = new_canvas_editor(64, 64);
  Document& document = editor->current.document;
  const PixelBuffer pixel(1, 1, PixelFormat::rgba8());
  for (int i = 0; i < count; i += grouped ? 4 : 1) {
    if (!grouped) {
      document.add_layer(Layer(document.allocate_layer_id(), "layer " + std::to_string(i), pixel));
      continue;
    }
    Layer group(document.allocate_layer_id(), "group " + std::to_string(i), LayerKind::group);
    for (int j = 0; j < 4; ++j) {
      group.add_child(Layer(document.allocate_layer_id(), "layer " + std::to_string(j), pixel));
    }
    document.add_layer(std::move(group));
  }
  document.set_active_layer(1);
  return editor;
}

void BM_CommitCommandOnManyLayers(benchmark::State& state) {
  auto editor = many_layers_editor(int(state.range(0)), state.range(1) != 0);
  const char* commands[] = {R"({"op":"set_opacity","opacity":0.5})",
                            R"({"op":"set_opacity","opacity":1})"};
  std::size_t i = 0;
  for (auto _ : state) {
    dispatch_command(editor.get(), commands[i++ % 2]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommitCommandOnManyLayers)
    ->Args({7999, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMicrosecond);

// The count of layer records alone, on the same documents: a command past the limit takes it
// of its result and of its start.
void BM_LayerRecordCount(benchmark::State& state) {
  auto editor = many_layers_editor(int(state.range(0)), state.range(1) != 0);
  std::size_t records = 0;
  for (auto _ : state) {
    records = psd::layered_record_count(editor->current.document);
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = double(records);
}
BENCHMARK(BM_LayerRecordCount)
    ->Args({7999, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMicrosecond);

// 500 layers: the background, 49 groups of 9 pixel layers and 9 more root layers, with an
// elliptic selection whose outline the first snapshot traces.
void BM_Snapshot500Layers(benchmark::State& state) {
  auto editor = new_canvas_editor(2000, 1500);
  Document& document = editor->current.document;
  const PixelBuffer pixels(64, 64, PixelFormat::rgba8());
  for (int g = 0; g < 49; ++g) {
    Layer group(document.allocate_layer_id(), "group " + std::to_string(g), LayerKind::group);
    for (int i = 0; i < 9; ++i) {
      group.add_child(Layer(document.allocate_layer_id(), "layer " + std::to_string(i), pixels));
    }
    document.add_layer(std::move(group));
  }
  for (int i = 0; i < 9; ++i) {
    document.add_layer(Layer(document.allocate_layer_id(), "root " + std::to_string(i), pixels));
  }
  dispatch_command(editor.get(),
                   R"({"op":"set_ellipse_selection","x":100,"y":100,"width":1500,"height":1200})");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = snapshot_text(*editor);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["snapshot_bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snapshot500Layers)->Unit(benchmark::kMicrosecond);

// 100 elliptic selections, each followed by an inversion of the layer mask, on an 8000 x
// 8000 canvas: every selection is a 52.5 MB coverage plane (the ellipse's box) and every
// inversion a new 64 MB mask. Target: the process grows by at most the history budget plus
// one document (the layer and its mask) and the current selection. History is trimmed once
// a change is committed, so while a command runs the plane it builds comes on top of a
// history that may be at its budget.
void BM_HistoryWithSelectionsAndEdits8000(benchmark::State& state) {
  constexpr int kSide = 8000;
  double peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    peak = peak_growth_mib([] {
      auto editor = new_canvas_editor(kSide, kSide);
      dispatch_command(editor.get(), R"({"op":"add_mask"})");
      for (int i = 0; i < 100; ++i) {
        const std::string x = std::to_string(100 + i * 7);
        dispatch_command(editor.get(), (R"({"op":"set_ellipse_selection","x":)" + x +
                                        R"(,"y":50,"width":7000,"height":7500})")
                                           .c_str());
        dispatch_command(editor.get(), R"({"op":"invert_mask"})");
      }
      // Printed from the measuring child, where the editor lives.
      std::printf("history holds %.0f MiB of its own after the last command\n",
                  history_only_bytes(*editor) / 1048576.0);
      std::fflush(stdout);
    });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double document_mib = double(kSide) * kSide * 5 / 1048576.0;
  const double selection_mib = double(kSide) * kSide / 1048576.0;
  const double limit = kHistoryBudgetBytes / 1048576.0 + document_mib + selection_mib;
  std::printf("history, 100 selections + 100 fills on %d x %d: peak growth %.0f MiB, limit %.0f "
              "(budget %.0f + document %.0f + selection %.0f), %.1f s\n",
              kSide, kSide, peak, limit, kHistoryBudgetBytes / 1048576.0, document_mib,
              selection_mib, seconds);
  state.counters["peak_MiB"] = peak;
  state.counters["limit_MiB"] = limit;
}
BENCHMARK(BM_HistoryWithSelectionsAndEdits8000)->Iterations(1)->Unit(benchmark::kSecond);

// The magic wand on an 8000 x 8000 transparent layer, which it selects whole: seconds and
// peak growth per wand.
void BM_MagicWand8000(benchmark::State& state) {
  constexpr int kSide = 8000;
  auto editor = new_canvas_editor(kSide, kSide);
  const char* wand = R"({"op":"wand","x":4000,"y":4000,"tolerance":10})";
  double seconds = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    dispatch_command(editor.get(), wand);
    seconds = std::min(seconds,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    dispatch_command(editor.get(), R"({"op":"undo"})");
  }
  const double peak = peak_growth_mib([&] { dispatch_command(editor.get(), wand); });
  std::printf("magic wand on %d x %d: %.2f s, peak growth %.0f MiB\n", kSide, kSide, seconds, peak);
  state.counters["seconds"] = seconds;
  state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_MagicWand8000)->Iterations(3)->Unit(benchmark::kSecond);

// A Gaussian blur of radius 10 (range 2: 0) or a levels adjustment (1) in a 200 x 200
// selection in the middle of a photo-like layer of range 0 x range 1 pixels: the cost should
// follow the selection, not the layer (target: under 50 ms at 64 MP for the blur, and at
// most 1.5 times its 12 MP time). Each command is undone outside the measurement; the
// undo state keeps only the bands of the rows the selection covers.
void BM_FilterInSelection(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  auto editor = new_canvas_editor(width, height);
  Layer& layer = editor->current.document.layers().front();
  layer.set_pixels(photo_like(width, height, PixelFormat::rgba8()));
  layer.set_bounds({0, 0, width, height});
  const std::string selection = R"({"op":"set_selection","x":)" + std::to_string(width / 2 - 100) + R"(,"y":)" +
                                std::to_string(height / 2 - 100) + R"(,"width":200,"height":200})";
  dispatch_command(editor.get(), selection.c_str());
  const char* command = state.range(2) == 0
                            ? R"({"op":"filter","kind":"gaussian_blur","parameters":{"radius":10}})"
                            : R"({"op":"adjust","kind":"levels","black":20,"white":230,"gammaPercent":120})";
  // The thread's processor time too: on a loaded machine the wall time mostly measures the
  // wait for a core.
  const auto thread_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  double best_ms = 1e30;
  double best_cpu_ms = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_ms();
    dispatch_command(editor.get(), command);
    best_cpu_ms = std::min(best_cpu_ms, thread_ms() - cpu_start);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    best_ms = std::min(best_ms, ms);
    state.PauseTiming();
    dispatch_command(editor.get(), R"({"op":"undo"})");
    state.ResumeTiming();
  }
  const double peak = peak_growth_mib([&] { dispatch_command(editor.get(), command); });
  std::printf("%s in a 200 x 200 selection of %d x %d: best %.1f ms (thread time %.1f ms), peak growth %.0f MiB\n",
              state.range(2) == 0 ? "gaussian r=10" : "levels", width, height, best_ms, best_cpu_ms, peak);
  std::fflush(stdout);
  state.counters["best_ms"] = best_ms;
  state.counters["best_thread_ms"] = best_cpu_ms;
  state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_FilterInSelection)
    ->Args({4000, 3000, 0})
    ->Args({8000, 8000, 0})
    ->Args({4000, 3000, 1})
    ->Args({8000, 8000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
