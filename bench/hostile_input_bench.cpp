// Benchmarks of hostile input, sent through the C interface as a host sends it: the largest
// brush command the work limit lets through (size 1000 on a 2000 x 2000 layer, for each brush
// command) and the 100,000-point one it refuses; a 64-command batch of resizes to 30000 x 2000
// and back, and one of 64 turns by 33 degrees of a real file; and opening files far smaller
// than the canvas or the layers they claim. Each reports milliseconds per call on one thread
// and the peak resident growth of one call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "editor/dazo_editor.h"
#include "peak_memory.h"
#include "psd/psd_builder.h"

namespace kestro {
namespace {

constexpr int kSide = 2000;

// Points of a walk in steps of 100 pixels (one dab of a size-1000 brush each) inside the
// square [low, high] on both axes, reflected at its edges; the same walk every run.
std::string walk_points(int count, int low, int high) {
  std::string text;
  int x = (low + high) / 2, y = x, dx = 100, dy = 60;
  std::uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    text += (i ? "," : "") + std::string(R"({"x":)") + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}";
    seed = seed * 1664525u + 1013904223u;
    dy = int(seed >> 24) % 120 - 60;
    if (x + dx < low || x + dx > high) dx = -dx;
    if (y + dy < low || y + dy > high) dy = -dy;
    x += dx;
    y += dy;
  }
  return text;
}

// The brush commands at the limit: 497 dabs of 1,006,009 pixels. Clone and heal keep their
// stroke within the 4,000,000-pixel working area of one command.
std::string limit_command(int tool) {
  const std::string points = walk_points(497, 505, 1495);
  const std::string size = R"("size":1000,"softness":50,)";
  switch (tool) {
    case 0:
      return R"({"op":"stroke","color":"#3366cc",)" + size + R"("points":[)" + points + "]}";
    case 1:
      return R"({"op":"stroke","target":"mask","color":"#808080",)" + size + R"("points":[)" + points + "]}";
    case 2:
      return R"({"op":"clone","sourceX":600,"sourceY":600,)" + size + R"("points":[)" + points + "]}";
    case 3:
      return R"({"op":"heal","sourceX":600,"sourceY":600,)" + size + R"("points":[)" + points + "]}";
    default:
      return R"({"op":"heal",)" + size + R"("points":[)" + points + "]}";
  }
}

// A 2000 x 2000 editor whose layer is a gradient, with a mask.
DazoEditor* brush_editor() {
  DazoEditor* editor = dazo_editor_create(kSide, kSide);
  std::vector<std::uint8_t> image(std::size_t(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      std::uint8_t* p = &image[(std::size_t(y) * kSide + std::size_t(x)) * 4];
      p[0] = std::uint8_t(x / 8);
      p[1] = std::uint8_t(y / 8);
      p[2] = std::uint8_t((x + y) / 16);
      p[3] = 255;
    }
  }
  dazo_editor_put_pixels(editor, R"({"op":"set_layer_pixels","layerId":"1"})", image.data(), kSide,
                         kSide, kSide * 4);
  dazo_editor_dispatch(editor, R"({"op":"add_mask"})");
  return editor;
}

// Times `command` on one thread, undoing it untimed after each run; then the peak growth
// of one more run. `accepted` says whether the command must succeed.
void run_brush(benchmark::State& state, const std::string& command, bool accepted) {
  setenv("KESTRO_RENDER_SINGLE_THREADED", "1", 1);
  DazoEditor* editor = brush_editor();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int done = dazo_editor_dispatch(editor, command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (done != int(accepted)) {
      state.SkipWithError(dazo_editor_last_error());
      break;
    }
    if (done) dazo_editor_dispatch(editor, R"({"op":"undo"})");
  }
  state.counters["peak_MiB"] = peak_growth_mib([&] { dazo_editor_dispatch(editor, command.c_str()); });
  dazo_editor_close(editor);
}

// Arguments: 0 stroke, 1 mask stroke, 2 clone, 3 heal from a sample point, 4 spot heal.
void BM_HostileBrushAtTheWorkLimit(benchmark::State& state) {
  run_brush(state, limit_command(int(state.range(0))), true);
}
BENCHMARK(BM_HostileBrushAtTheWorkLimit)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 100,000 points at size 1000 on the 2000 x 2000 layer: refused at once.
void BM_HostileStroke100000PointsRefused(benchmark::State& state) {
  std::string command = R"({"op":"stroke","size":1000,"points":[)";
  for (int i = 0; i < 100000; ++i) {
    command += (i ? "," : "") + std::string(i % 2 ? R"({"x":2000,"y":2000})" : R"({"x":0,"y":0})");
  }
  run_brush(state, command + "]}", false);
}
BENCHMARK(BM_HostileStroke100000PointsRefused)->UseManualTime()->Unit(benchmark::kMillisecond);

// Times a batch the editor must refuse, one call an iteration, and the peak resident growth
// of one more call; the last call's error stays readable.
void time_refused_batch(benchmark::State& state, DazoEditor* editor, const std::string& batch) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (dazo_editor_dispatch(editor, batch.c_str()) != 0) {
      state.SkipWithError("the batch was not refused");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["peak_MiB"] = peak_growth_mib([&] { dazo_editor_dispatch(editor, batch.c_str()); });
}

// 64 resizes of a 2000 x 2000 document of two layers, to 30000 x 2000 and 2000 x 30000 in
// turn: the batch stops when its resizes have rewritten 2 GiB of layer pixels.
void BM_HostileBatchOf64Resizes(benchmark::State& state) {
  std::string batch = R"({"op":"batch","commands":[)";
  for (int i = 0; i < 64; ++i) {
    batch += std::string(i ? "," : "") +
             (i % 2 ? R"({"op":"resize","width":2000,"height":30000})" : R"({"op":"resize","width":30000,"height":2000})");
  }
  batch += "]}";
  DazoEditor* editor = dazo_editor_create(kSide, kSide);
  dazo_editor_dispatch(editor, R"({"op":"fill","color":"#336699"})");
  dazo_editor_dispatch(editor, R"({"op":"add_layer"})");
  dazo_editor_dispatch(editor, R"({"op":"fill","color":"#996633"})");
  time_refused_batch(state, editor, batch);
  dazo_editor_close(editor);
}
BENCHMARK(BM_HostileBatchOf64Resizes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 64 turns by 33 degrees of psd.rb/example.psd: each grows the canvas by about 1.38 on both
// sides, so the batch cannot end within the canvas limit or the re-open budget.
void BM_HostileBatchOf64Rotations(benchmark::State& state) {
  std::ifstream in(std::string(DAZO_CORPUS_DIR) + "/psd.rb/example.psd", std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string batch = R"({"op":"batch","commands":[)";
  for (int i = 0; i < 64; ++i) batch += std::string(i ? "," : "") + R"({"op":"rotate","degrees":33})";
  batch += "]}";
  DazoEditor* editor = dazo_editor_open_psd(file.data(), file.size());
  if (editor == nullptr) {
    state.SkipWithError(dazo_editor_last_error());
    return;
  }
  time_refused_batch(state, editor, batch);
  std::printf("64 turns by 33 degrees of example.psd: %s\n", dazo_editor_last_error());
  dazo_editor_close(editor);
}
BENCHMARK(BM_HostileBatchOf64Rotations)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Files built as hostile ones are: 0, a 44 KB file claiming a 2133 x 30000 canvas; 1, a
// 300 KB one whose canvas it could fill but whose one layer claims the whole 2133 x 30000
// with 3 KB of channel data.
std::vector<std::uint8_t> claiming_file(int kind) {
  using namespace psd::test;
  TestPsd psd;
  psd.width = 2133;
  psd.height = 30000;
  if (kind == 0) {
    psd.layer_section = false;
    psd.image_data = concat({u16be(1), Bytes(44000, 0)});
  } else {
    TestLayer layer;
    layer.right = 2133;
    layer.bottom = 30000;
    for (const std::int16_t id : {0, 1, 2}) layer.channels.push_back(TestChannel{id, 2, Bytes(1000, 0), std::nullopt});
    psd.layers = {layer};
    psd.image_data = concat({u16be(1), Bytes(300000, 0)});
  }
  return build_psd(psd);
}

void BM_HostileOpenOfClaimedSizes(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = claiming_file(int(state.range(0)));
  const auto open = [&] {
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    dazo_editor_close(editor);
    return editor != nullptr;
  };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (open()) {
      state.SkipWithError("the file opened");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["file_KB"] = double(bytes.size()) / 1000.0;
  state.counters["peak_MiB"] = peak_growth_mib([&] { open(); });
}
BENCHMARK(BM_HostileOpenOfClaimedSizes)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
