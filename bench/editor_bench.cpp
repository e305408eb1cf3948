// Benchmarks of the editor: committing one command on a large document (copy-on-write makes
// it independent of the pixel count) and writing the snapshot of a 500-layer document.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "editor/snapshot.h"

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

}  // namespace
}  // namespace kestro
