// What undo costs: retouching sessions on a 12 and a 64 megapixel document, sent through the
// C interface as a host sends them. Each session runs in a forked child: an opaque photo-like
// layer is handed over, then 30 commands in different places (heals and brush strokes of 40
// pixels, small fills inside rectangle selections, mask strokes) or one filter or adjustment
// over the top half of the canvas; then every command is undone and the render compared with
// the one before the session. Reported: the median milliseconds of a command, the history
// bytes each command adds (mean and largest) beside the layer's own size, how many commands
// could be undone, whether the render came back byte for byte, and the child's peak resident
// memory.
//
// And what a drag costs the history: 30 moves of a 1200 x 900 photo-like layer on an
// 8000 x 8000 canvas, plain or with an inverted elliptic vector mask (whose raster spans the
// canvas), opened from a file as another program writes it. Reported: how much the process's
// resident memory grew over the moves (and at its peak), what the history counts, how many
// moves can be undone, whether undoing every one, then redoing every one, gives back the
// render of each state as the same moves made it, and the median milliseconds of a move.
#include <benchmark/benchmark.h>

#include <malloc.h>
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
#include "model/layer_vector_mask.h"
#include "psd/document/document_io.h"
#include "vector/vector_mask_raster.h"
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

constexpr int kMoveCanvas = 8000;
constexpr Rect kMovedLayer{3000, 3000, 1200, 900};
constexpr int kMoves = 30;

// A closed ellipse inside the rectangle, drawn clockwise from its top.
VectorPath ellipse_in(Rect box) {
  const double k = 0.5522847498;
  const double cx = box.x + box.width / 2.0;
  const double cy = box.y + box.height / 2.0;
  const double rx = box.width / 2.0;
  const double ry = box.height / 2.0;
  PathSubpath ellipse;
  ellipse.anchors = {{cx, cy - ry, cx - k * rx, cy - ry, cx + k * rx, cy - ry, true},
                     {cx + rx, cy, cx + rx, cy - k * ry, cx + rx, cy + k * ry, true},
                     {cx, cy + ry, cx + k * rx, cy + ry, cx - k * rx, cy + ry, true},
                     {cx - rx, cy, cx - rx, cy + k * ry, cx - rx, cy - k * ry, true}};
  VectorPath path;
  path.subpaths.push_back(std::move(ellipse));
  return path;
}

// The file: the layer alone on a transparent canvas, with the mask when asked.
std::vector<std::uint8_t> moved_layer_file(bool inverted_mask) {
  Document document(kMoveCanvas, kMoveCanvas, PixelFormat::rgb8());
  Layer& layer = document.add_layer(Layer(document.allocate_layer_id(), "photo",
                                           photo_like(kMovedLayer.width, kMovedLayer.height, PixelFormat::rgba8())));
  layer.set_bounds(kMovedLayer);
  if (inverted_mask) {
    LayerVectorMask mask;
    mask.path = ellipse_in({kMovedLayer.x + 100, kMovedLayer.y + 80, 1000, 740});
    mask.invert = true;
    layer.set_vector_mask(std::move(mask));
    update_vector_mask_raster(layer, Rect::from_size(kMoveCanvas, kMoveCanvas));
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

struct MoveResult {
  double growth_mib = 0;
  double peak_growth_mib = 0;
  double history_mib = 0;
  double median_move_ms = 0;
  int undoable = 0;
  int same_undone = 0;
  int same_redone = 0;
};

double resident_mib() {
  malloc_trim(0);
  return double(process_status_kib("VmRSS:")) / 1024.0;
}

// The editor of the file, moved to (x, y) and with an empty history. The first move lets the
// document drop the file's composite, which it would otherwise hold until then.
DazoEditor* opened_and_moved(const std::vector<std::uint8_t>& file, int x, int y) {
  DazoEditor* editor = dazo_editor_open_psd(file.data(), file.size());
  if (editor == nullptr) {
    std::fprintf(stderr, "open: %s\n", dazo_editor_last_error());
    std::exit(2);
  }
  dispatch(editor, R"({"op":"move_layer","x":)" + std::to_string(x + 1) + R"(,"y":)" +
                       std::to_string(y) + "}");
  dispatch(editor, R"({"op":"move_layer","x":)" + std::to_string(x) + R"(,"y":)" +
                       std::to_string(y) + "}");
  dispatch(editor, R"({"op":"reset_history"})");
  return editor;
}

void move_step(DazoEditor* editor, int i) {
  dispatch(editor, R"({"op":"move_layer","x":)" + std::to_string(kMovedLayer.x + 3 * i) + R"(,"y":)" +
                       std::to_string(kMovedLayer.y + 2 * i) + "}");
}

MoveResult run_moves(bool inverted_mask) {
  MoveResult result;
  const std::vector<std::uint8_t> file = moved_layer_file(inverted_mask);
  DazoEditor* editor = opened_and_moved(file, kMovedLayer.x, kMovedLayer.y);
  const double resident = resident_mib();
  std::ofstream("/proc/self/clear_refs") << "5";
  std::vector<double> times;
  for (int i = 1; i <= kMoves; ++i) {
    const auto start = std::chrono::steady_clock::now();
    move_step(editor, i);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  result.peak_growth_mib = double(process_status_kib("VmHWM:")) / 1024.0 - resident;
  result.growth_mib = resident_mib() - resident;
  Editor& state = *reinterpret_cast<Editor*>(editor);
  result.history_mib = double(history_only_bytes(state)) / 1048576.0;
  result.undoable = int(state.undo.size());
  std::sort(times.begin(), times.end());
  result.median_move_ms = times[times.size() / 2];

  // The renders after each move, made by the same moves in another editor, against those
  // that undoing every step left, then redoing every one, gives back.
  std::vector<std::uint64_t> expected;
  {
    DazoEditor* reference = opened_and_moved(file, kMovedLayer.x, kMovedLayer.y);
    expected.push_back(render_hash(reference));
    for (int i = 1; i <= kMoves; ++i) {
      move_step(reference, i);
      expected.push_back(render_hash(reference));
    }
    dazo_editor_close(reference);
  }
  result.same_undone = 1;
  for (int i = 1; i <= result.undoable; ++i) {
    dispatch(editor, R"({"op":"undo"})");
    if (render_hash(editor) != expected[std::size_t(kMoves - i)]) result.same_undone = 0;
  }
  result.same_redone = 1;
  for (int i = result.undoable - 1; i >= 0; --i) {
    dispatch(editor, R"({"op":"redo"})");
    if (render_hash(editor) != expected[std::size_t(kMoves - i)]) result.same_redone = 0;
  }
  dazo_editor_close(editor);
  return result;
}

void BM_MoveHistory(benchmark::State& state, bool inverted_mask) {
  MoveResult result;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const MoveResult child = run_moves(inverted_mask);
      const ssize_t written = write(fds[1], &child, sizeof child);
      _exit(written == sizeof child ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &result, sizeof result) != sizeof result) result = MoveResult{};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::printf("30 moves of a 1200 x 900 %s at %d x %d: resident memory grew %.0f MiB (peak %.0f), "
              "history %.0f MiB, %d undoable, undone %s, redone %s, median move %.2f ms\n",
              inverted_mask ? "layer with an inverted vector mask" : "pixel layer", kMoveCanvas, kMoveCanvas,
              result.growth_mib, result.peak_growth_mib, result.history_mib, result.undoable,
              result.same_undone ? "exactly" : "DIFFERENT", result.same_redone ? "exactly" : "DIFFERENT",
              result.median_move_ms);
  std::fflush(stdout);
  state.counters["growth_MiB"] = result.growth_mib;
  state.counters["peak_growth_MiB"] = result.peak_growth_mib;
  state.counters["history_MiB"] = result.history_mib;
  state.counters["undoable"] = result.undoable;
  state.counters["same_undone"] = result.same_undone;
  state.counters["same_redone"] = result.same_redone;
  state.counters["move_ms"] = result.median_move_ms;
}

BENCHMARK_CAPTURE(BM_MoveHistory, inverted_vector_mask_8000, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MoveHistory, pixel_layer_8000, false)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
