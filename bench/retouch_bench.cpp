// Retouching benchmarks on a 12-megapixel photo-like layer, through the editor's command
// dispatch as a host sends them: a heal from a sample point over a 400 x 400 stroke area, and
// a spot heal (no sample point) of a blemish of about 200 pixels. Each reports milliseconds
// per command and the most heap one command held beyond what was in use before (the layer's
// pixels are copied once, as history keeps the previous ones).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "heap_sampling.h"
#include "photo_like.h"

namespace kestro {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// An editor whose only layer is an opaque photo-like rgba8 layer over the whole canvas, with
// a dark spot of radius 8 at (2000, 1500).
std::unique_ptr<Editor> photo_editor() {
  auto editor = new_canvas_editor(kWidth, kHeight);
  Layer& layer = *editor->current.document.find_layer(1);
  PixelBuffer pixels = photo_like(kWidth, kHeight, PixelFormat::rgba8());
  for (int y = 1492; y < 1508; ++y) {
    for (int x = 1992; x < 2008; ++x) {
      if (std::hypot(x + 0.5 - 2000, y + 0.5 - 1500) > 8) continue;
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = p[1] = p[2] = 15;
    }
  }
  layer.set_pixels(std::move(pixels));
  return editor;
}

// Times the command, then undoes it untimed, so every run starts from the same state with
// the previous one in history; then runs it once more under the heap sampler.
void run_command(benchmark::State& state, const std::string& command) {
  auto editor = photo_editor();
  const auto once = [&] { dispatch_command(editor.get(), command.c_str()); };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    once();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    dispatch_command(editor.get(), R"({"op":"undo"})");
  }
  state.counters["peak_heap_MiB"] = peak_heap_mib(once);
  state.counters["canvas_MP"] = kWidth * double(kHeight) / 1e6;
}

// A zigzag of size 80 whose extent is 400 x 400 pixels, healed from 600 pixels to the right.
void BM_RetouchHeal400x400StrokeArea(benchmark::State& state) {
  std::string points;
  for (int i = 0; i <= 8; ++i) {
    const int x = 1040 + 40 * i, y = i % 2 ? 1360 : 1040;
    points += (i ? "," : "") + std::string(R"({"x":)") + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}";
  }
  run_command(state, R"({"op":"heal","size":80,"softness":20,"sourceX":1640,"sourceY":1040,"points":[)" +
                         points + "]}");
}
BENCHMARK(BM_RetouchHeal400x400StrokeArea)->UseManualTime()->Unit(benchmark::kMillisecond);

// One dab of size 16 (about 200 pixels) over the dark spot; the source is found around it.
void BM_RetouchSpotHeal200PixelBlemish(benchmark::State& state) {
  run_command(state, R"({"op":"heal","size":16,"points":[{"x":2000,"y":1500}]})");
}
BENCHMARK(BM_RetouchSpotHeal200PixelBlemish)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
