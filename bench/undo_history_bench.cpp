// What undo costs: retouching sessions on a 12 and a 64 megapixel document, sent through the
// C interface as a host sends them. Each session runs in a forked child: an opaque photo-like
// layer is handed over, then 30 commands in different places (heals and brush strokes of 40
// pixels, small fills inside rectangle selections, mask strokes) or one filter or adjustment
// over the top half of the canvas; then every command is undone and the render compared with
// the one before the session. Reported: the median milliseconds of a command, the history
// bytes each command adds (mean and largest) beside the layer's own size, how many commands
// could be undone, whether the render came back byte for byte, and the child's peak resident
// memory.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "peak_memory.h"
#include "photo_like.h"

namespace kestro {
namespace {

constexpr int kCommands = 30;

struct SessionResult {
  double median_ms = 0;
  double mean_step_mib = 0;
  double largest_step_mib = 0;
  double history_mib = 0;
  int undone = 0;
  int same_render = 0;
  double peak_rss_mib = 0;
};

std::uint64_t render_hash(DazoEditor* editor) {
  int width = 0, height = 0;
  std::size_t length = 0;
  std::uint8_t* pixels = dazo_editor_render(editor, 0, &width, &height, &length);
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < length; ++i) hash = (hash ^ pixels[i]) * 1099511628211ull;
  dazo_editor_free(pixels);
  return hash;
}

void dispatch(DazoEditor* editor, const std::string& command) {
  if (dazo_editor_dispatch(editor, command.c_str()) != 1) {
    std::fprintf(stderr, "%s: %s\n", command.c_str(), dazo_editor_last_error());
    std::exit(2);
  }
}

std::string stroke_points(int x, int y) {
  return R"("points":[{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(},{"x":)" +
         std::to_string(x + 40) + R"(,"y":)" + std::to_string(y) + "}]";
}

// The command of step i: `kind` at the i-th place of a 6 x 5 grid over the canvas.
std::string session_command(const std::string& kind, int i, int width, int height) {
  const int x = (i % 6 + 1) * width / 8;
  const int y = (i / 6 + 1) * height / 7;
  if (kind == "heal") {
    return R"({"op":"heal","size":20,"sourceX":)" + std::to_string(x) + R"(,"sourceY":)" +
           std::to_string(y - 60) + "," + stroke_points(x, y) + "}";
  }
  if (kind == "stroke") return R"({"op":"stroke","size":20,"color":"#d03020",)" + stroke_points(x, y) + "}";
  if (kind == "mask") {
    return R"({"op":"stroke","target":"mask","size":20,"color":"#000000",)" + stroke_points(x, y) + "}";
  }
  if (kind == "fill") {
    return R"({"op":"batch","commands":[{"op":"set_selection","x":)" + std::to_string(x) + R"(,"y":)" +
           std::to_string(y) + R"(,"width":40,"height":20},{"op":"fill","color":"#3366cc"}]})";
  }
  const std::string half = R"({"op":"set_selection","x":0,"y":0,"width":)" + std::to_string(width) +
                           R"(,"height":)" + std::to_string(height / 2) + "}";
  if (kind == "filter") {
    return R"({"op":"batch","commands":[)" + half +
           R"(,{"op":"filter","kind":"box_blur","parameters":{"radius":2}}]})";
  }
  return R"({"op":"batch","commands":[)" + half + R"(,{"op":"adjust","kind":"levels","black":10,"white":240}]})";
}

SessionResult run_session(const std::string& kind, int width, int height) {
  SessionResult result;
  DazoEditor* editor = dazo_editor_create(width, height);
  {
    const PixelBuffer photo = photo_like(width, height, PixelFormat::rgba8());
    if (dazo_editor_put_pixels(editor, R"({"op":"set_layer_pixels","layerId":"1","x":0,"y":0})",
                               photo.data().data(), width, height, width * 4) != 1) {
      std::exit(2);
    }
  }
  if (kind == "mask") dispatch(editor, R"({"op":"add_mask"})");
  dispatch(editor, R"({"op":"reset_history"})");
  const std::uint64_t before = render_hash(editor);
  Editor& state = *reinterpret_cast<Editor*>(editor);
  const int commands = kind == "filter" || kind == "adjust" ? 1 : kCommands;
  std::vector<double> times;
  std::vector<double> steps;
  double held = 0;
  for (int i = 0; i < commands; ++i) {
    const std::string command = session_command(kind, i, width, height);
    const auto start = std::chrono::steady_clock::now();
    dispatch(editor, command);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    const double now = double(history_only_bytes(state)) / 1048576.0;
    steps.push_back(now - held);
    held = now;
  }
  result.history_mib = held;
  std::sort(times.begin(), times.end());
  result.median_ms = times[times.size() / 2];
  double sum = 0;
  for (const double step : steps) sum += step;
  result.mean_step_mib = sum / double(steps.size());
  result.largest_step_mib = *std::max_element(steps.begin(), steps.end());
  while (result.undone < commands && dazo_editor_dispatch(editor, R"({"op":"undo"})") == 1) ++result.undone;
  result.same_render = render_hash(editor) == before ? 1 : 0;
  dazo_editor_close(editor);
  return result;
}

// Runs the session in a child of its own, so that its peak resident memory is its own.
SessionResult session_in_child(const std::string& kind, int width, int height) {
  int fds[2];
  SessionResult result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    SessionResult child = run_session(kind, width, height);
    child.peak_rss_mib = double(process_status_kib("VmHWM:")) / 1024.0;
    const ssize_t written = write(fds[1], &child, sizeof child);
    _exit(written == sizeof child ? 0 : 1);
  }
  close(fds[1]);
  if (read(fds[0], &result, sizeof result) != sizeof result) result = SessionResult{};
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

void BM_UndoHistory(benchmark::State& state, const std::string& kind, int width, int height) {
  SessionResult result;
  for (auto _ : state) result = session_in_child(kind, width, height);
  state.counters["command_ms"] = result.median_ms;
  state.counters["step_MiB"] = result.mean_step_mib;
  state.counters["largest_step_MiB"] = result.largest_step_mib;
  state.counters["history_MiB"] = result.history_mib;
  state.counters["layer_MiB"] = double(width) * height * 4 / 1048576.0;
  state.counters["undone"] = result.undone;
  state.counters["same_render"] = result.same_render;
  state.counters["peak_rss_MiB"] = result.peak_rss_mib;
}

#define DAZO_UNDO_SESSION(kind)                                                                  \
  BENCHMARK_CAPTURE(BM_UndoHistory, kind##_12MP, std::string(#kind), 4000, 3000)                 \
      ->Iterations(1)                                                                            \
      ->Unit(benchmark::kMillisecond);                                                           \
  BENCHMARK_CAPTURE(BM_UndoHistory, kind##_64MP, std::string(#kind), 8000, 8000)                 \
      ->Iterations(1)                                                                            \
      ->Unit(benchmark::kMillisecond)

DAZO_UNDO_SESSION(heal);
DAZO_UNDO_SESSION(stroke);
DAZO_UNDO_SESSION(fill);
DAZO_UNDO_SESSION(mask);
DAZO_UNDO_SESSION(filter);
DAZO_UNDO_SESSION(adjust);

}  // namespace
}  // namespace kestro
