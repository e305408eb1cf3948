// Feathered shapes and vector masks as a host meets them: psd-tools/layer_mask_data.psd (a
// 200 x 200 file of four shapes) at its own size and resized to 3000 x 3000 and 6000 x 4000 by
// the engine (every feather kept as the file has it), with one layer given a vector-mask feather
// of 2, 100 or 1,000 pixels and saved without the engine's marks of its drawings (as another
// program saves it, so that the reader draws it from its data):
// - shape: layer "4", a yellow rhombus;
// - density shape: layer "1", a blue rhombus whose vector mask has a density of 204 (its fill
//   shows faintly over the whole canvas);
// - vector mask: the pixel layer "0", which covers the canvas, given the rhombus of layer "4"
//   as its vector mask.
// Each row opens the file and runs one command: nothing more (open), five moves of the layer by
// (+3, +2) each to an absolute place (move: the first, and the slowest of the others), a crop of
// a tenth off every side (crop), a resize to half the size (resize), a resize to 1 x 1 (tiny,
// 200 x 200 only) and a free turn of 30 degrees (turn). Every figure comes from a fresh process
// (dazo-feather-bench-host) that loads a build of libdazo-editor-native by path: this build's, and
// each build folder named in DAZO_FEATHER_REFERENCES (separated by ':'), taken in turns round by
// round so that a change in the load of a shared machine falls on all of them; a figure is the
// median of DAZO_FEATHER_ROUNDS rounds (3; one round for a row that takes over 5 s). A call that
// runs over kCapSeconds stops its process, and the row shows "> cap". DAZO_FEATHER_FILES names a
// directory to keep the files in (one folder a canvas and kind).
//
// Each row gives, for each build, the time in ms with its ratio to the same build's row with a 2
// px feather, the peak resident memory of the process (and how many RGBA canvases that is), the
// layer's place in the snapshot after the open and after the command, the time of a full render
// of the document after the command (untimed in the row), and for a reference build whether that
// render has the same bytes as this build's. The targets, marked
// on this build's rows that miss them: within 3x of the 2 px row, or within 50 ms for an open and
// 5 ms for a move; the counter "missed" counts those rows.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/environment.h"
#include "model/layer_vector_mask.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "support/corpus_bytes.h"
#include "tools/image_resize.h"

namespace kestro {
namespace {

constexpr int kCapSeconds = 120;
constexpr double kLongRowSeconds = 5.0;
constexpr std::array<double, 3> kFeathers{2.0, 100.0, 1000.0};

enum class Kind { shape, density_shape, vector_mask };

struct Canvas {
  int width;
  int height;
};
constexpr std::array<Canvas, 3> kCanvases{{{200, 200}, {3000, 3000}, {6000, 4000}}};

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::shape:
      return "shape";
    case Kind::density_shape:
      return "density shape";
    default:
      return "vector mask";
  }
}

const char* target_layer(Kind kind) {
  switch (kind) {
    case Kind::shape:
      return "4";
    case Kind::density_shape:
      return "1";
    default:
      return "0";
  }
}

Layer* layer_named(Document& document, const std::string& name) {
  for (Layer& layer : document.layers()) {
    if (layer.name() == name) return &layer;
  }
  return nullptr;
}

// The corpus file at the canvas's size with the kind's layer feathered, written without marks.
std::vector<std::uint8_t> feather_file(Canvas canvas, Kind kind, double feather) {
  const std::vector<std::uint8_t> source = test::corpus_bytes("psd-tools/layer_mask_data.psd");
  if (source.empty()) return {};
  Document document = psd::DocumentIo::read(source, {});
  // The feathers stay as the file has them (a resize may scale them): the files are the same for
  // every build.
  std::map<std::string, double> feathers;
  for (const Layer& layer : document.layers()) {
    if (layer.vector_shape()) feathers[layer.name()] = layer.vector_shape()->feather;
  }
  if (canvas.width != document.width() || canvas.height != document.height()) {
    resize_image_and_layers(document, canvas.width, canvas.height);
  }
  for (Layer& layer : document.layers()) {
    if (!layer.vector_shape() || layer.vector_shape()->feather == feathers[layer.name()]) continue;
    VectorShapeContent content = *layer.vector_shape();
    content.feather = feathers[layer.name()];
    layer.set_vector_shape(std::move(content));
  }
  Layer* shape = layer_named(document, "4");
  Layer* target = layer_named(document, target_layer(kind));
  if (shape == nullptr || target == nullptr || !shape->vector_shape()) return {};
  if (kind == Kind::vector_mask) {
    LayerVectorMask mask;
    mask.path = shape->vector_shape()->path;
    mask.feather = feather;
    target->set_vector_mask(std::move(mask));
  } else {
    VectorShapeContent content = *target->vector_shape();
    content.feather = feather;
    target->set_vector_shape(std::move(content));
  }
  // Pixels another program stored: no layer carries the engine's mark, so a shape drawn from its
  // data is drawn when the file opens.
  for (Layer& layer : document.layers()) {
    if (layer.vector_shape()) layer.metadata()["kestro.vector.raster_status"] = "psd_raster_preview";
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// Builds
// ======

struct Build {
  std::string name;
  std::filesystem::path library;
};

std::vector<Build> builds() {
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
  std::vector<Build> list{{"this build", own / "engine" / "libdazo-editor-native.so"}};
  const std::optional<std::string> references = environment_variable("DAZO_FEATHER_REFERENCES");
  if (references) {
    std::stringstream in(*references);
    std::string dir;
    while (std::getline(in, dir, ':')) {
      if (!dir.empty()) list.push_back({dir, std::filesystem::path(dir) / "engine" / "libdazo-editor-native.so"});
    }
  }
  return list;
}

std::filesystem::path host_program() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dazo-feather-bench-host";
}

// One host run
// ============

struct HostFigures {
  bool finished = false;
  std::string failure;  // what went wrong when not finished ("> cap" when stopped)
  double open = 0;
  std::vector<double> steps;
  std::array<long, 4> before{};
  std::array<long, 4> after{};
  long base_kib = 0;
  long peak_kib = 0;
  double render_seconds = 0;
  std::string render;  // digest of the full render after the command
};

HostFigures parse_host_line(const std::string& line) {
  HostFigures figures;
  std::stringstream in(line);
  std::string word;
  in >> figures.open;
  while (in >> word && word != "|") figures.steps.push_back(std::stod(word));
  for (long& v : figures.before) in >> v;
  in >> word;
  for (long& v : figures.after) in >> v;
  in >> word >> figures.base_kib >> figures.peak_kib >> figures.render_seconds >> figures.render;
  figures.finished = !in.fail();
  if (!figures.finished) figures.failure = "unreadable: " + line;
  return figures;
}

HostFigures run_host(const Build& build, const std::filesystem::path& file, const char* layer,
                     const std::string& step) {
  int out[2];
  HostFigures figures;
  if (pipe(out) != 0) {
    figures.failure = "no pipe";
    return figures;
  }
  const std::string program = host_program().string();
  const std::string library = build.library.string();
  const std::string path = file.string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), library.c_str(), path.c_str(), layer, step.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCapSeconds);
  bool stopped = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      stopped = true;
      break;
    }
    pollfd poller{out[0], POLLIN, 0};
    if (poll(&poller, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (stopped) {
    figures.failure = "> cap";
    return figures;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    figures.failure = text.empty() ? "failed" : text;
    return figures;
  }
  return parse_host_line(text);
}

// Rows
// ====

std::vector<std::string> steps_for(Canvas canvas) {
  std::vector<std::string> steps{"open", "move", "crop", "resize", "turn"};
  if (canvas.width == 200) steps.push_back("tiny");
  return steps;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A row's figures for one build: medians over the rounds.
struct RowFigures {
  std::string failure;
  double open = -1;
  std::vector<double> steps;  // per step (each move apart)
  std::array<long, 4> before{};
  std::array<long, 4> after{};
  double peak_mib = -1;
  double render_seconds = -1;
  std::string render;
};

RowFigures row_figures(const std::vector<HostFigures>& runs) {
  RowFigures row;
  std::vector<double> opens;
  std::vector<std::vector<double>> steps;
  std::vector<double> peaks;
  std::vector<double> renders;
  for (const HostFigures& run : runs) {
    if (!run.finished) {
      row.failure = run.failure;
      continue;
    }
    opens.push_back(run.open);
    if (steps.size() < run.steps.size()) steps.resize(run.steps.size());
    for (std::size_t i = 0; i < run.steps.size(); ++i) steps[i].push_back(run.steps[i]);
    peaks.push_back(double(run.peak_kib - run.base_kib) / 1024.0);
    renders.push_back(run.render_seconds);
    row.before = run.before;
    row.after = run.after;
    row.render = run.render;
  }
  if (opens.empty()) return row;
  row.failure.clear();
  row.open = median(opens);
  for (const std::vector<double>& s : steps) row.steps.push_back(median(s));
  row.peak_mib = median(peaks);
  row.render_seconds = median(renders);
  return row;
}

std::string ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 0.1 ? "%.2f" : "%.0f", seconds * 1000.0);
  return text;
}

std::string place_text(const std::array<long, 4>& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + " " + std::to_string(p[2]) + "x" + std::to_string(p[3]);
}

// The step's time (a move row: the first move, then the slowest of the others) and its ratio to
// the same build's row with a 2 px feather, and whether it meets the target: within 3x of that
// row, or within kOpenFloor for an open and kMoveFloor for a move.
constexpr double kOpenFloor = 0.050;
constexpr double kMoveFloor = 0.005;

struct StepTimes {
  double first = -1;
  double later = -1;  // moves only
};

StepTimes step_times(const RowFigures& row, const std::string& step) {
  if (!row.failure.empty() || row.open < 0) return {};
  if (step == "open") return {row.open, -1};
  if (row.steps.empty()) return {};
  if (step != "move") return {row.steps[0], -1};
  double later = 0;
  for (std::size_t i = 1; i < row.steps.size(); ++i) later = std::max(later, row.steps[i]);
  return {row.steps[0], later};
}

bool meets(double time, double reference, double floor) {
  return time >= 0 && (time <= 3.0 * reference || time <= floor);
}

std::string cell(const RowFigures& row, const RowFigures& reference, const std::string& step, Canvas canvas,
                 bool* missed) {
  if (!row.failure.empty()) {
    *missed = true;
    return row.failure;
  }
  const StepTimes t = step_times(row, step);
  const StepTimes r = step_times(reference, step);
  const double floor = step == "open" ? kOpenFloor : step == "move" ? kMoveFloor : 0.0;
  bool ok = meets(t.first, r.first, floor);
  char text[200];
  if (step == "move") {
    ok = ok && meets(t.later, r.later, floor);
    std::snprintf(text, sizeof text, "%s (%.1fx) then <=%s (%.1fx)", ms(t.first).c_str(), t.first / r.first,
                  ms(t.later).c_str(), t.later / std::max(r.later, 1e-9));
  } else {
    std::snprintf(text, sizeof text, "%s (%.1fx)", ms(t.first).c_str(), t.first / r.first);
  }
  const double canvases = row.peak_mib * 1048576.0 / (4.0 * canvas.width * canvas.height);
  char memory[96];
  std::snprintf(memory, sizeof memory, ", %.0f MiB (%.1f canvases), render %s ms", row.peak_mib, canvases,
                ms(row.render_seconds).c_str());
  *missed = *missed || !ok;
  return std::string(text) + memory + ", at " + place_text(row.before) + " -> " + place_text(row.after);
}

void BM_FeatherReach(benchmark::State& state) {
  const Canvas canvas = kCanvases[std::size_t(state.range(0))];
  const Kind kind = static_cast<Kind>(state.range(1));
  const std::optional<std::string> rounds_text = environment_variable("DAZO_FEATHER_ROUNDS");
  const int rounds = std::max(1, rounds_text ? std::atoi(rounds_text->c_str()) : 3);
  const std::vector<Build> list = builds();
  const std::optional<std::string> kept = environment_variable("DAZO_FEATHER_FILES");
  const std::filesystem::path dir =
      kept ? std::filesystem::path(*kept) / (std::to_string(canvas.width) + "-" + std::to_string(state.range(1)))
           : std::filesystem::temp_directory_path() / ("dazo-feather-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> files;
  for (const double feather : kFeathers) {
    const std::vector<std::uint8_t> bytes = feather_file(canvas, kind, feather);
    if (bytes.empty()) {
      state.SkipWithError("psd-tools/layer_mask_data.psd did not read");
      return;
    }
    files.push_back(dir / (std::to_string(int(feather)) + ".psd"));
    std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
  }
  int missed_rows = 0;
  for (auto _ : state) {
    std::printf("\n%s, %d x %d (layer \"%s\"): ms (x the same build's 2 px row), peak memory, place after the "
                "open -> after the command\n",
                kind_name(kind), canvas.width, canvas.height, target_layer(kind));
    for (const std::string& step : steps_for(canvas)) {
      std::vector<RowFigures> reference(list.size());
      for (std::size_t f = 0; f < kFeathers.size(); ++f) {
        std::vector<std::vector<HostFigures>> runs(list.size());
        for (int round = 0; round < rounds; ++round) {
          bool long_row = false;
          for (std::size_t b = 0; b < list.size(); ++b) {
            runs[b].push_back(run_host(list[b], files[f], target_layer(kind), step));
            const HostFigures& last = runs[b].back();
            double total = last.open;
            for (const double s : last.steps) total += s;
            long_row = long_row || !last.finished || total > kLongRowSeconds;
          }
          if (long_row) break;
        }
        std::string this_render;
        for (std::size_t b = 0; b < list.size(); ++b) {
          const RowFigures row = row_figures(runs[b]);
          if (f == 0) reference[b] = row;
          bool missed = false;
          std::string text = cell(row, reference[b], step, canvas, &missed);
          if (b == 0 && missed) ++missed_rows;
          if (b == 0) this_render = row.render;
          if (b != 0 && !row.render.empty() && !this_render.empty()) {
            text += row.render == this_render ? ", renders as this build" : ", renders otherwise";
          }
          std::printf("  %-6s %4d px  %-16s %s%s\n", b == 0 ? step.c_str() : "", int(kFeathers[f]),
                      list[b].name.c_str(), text.c_str(), b == 0 && missed ? "  [target missed]" : "");
        }
        std::fflush(stdout);
      }
    }
  }
  state.counters["missed"] = missed_rows;
  if (!kept) std::filesystem::remove_all(dir);
}

BENCHMARK(BM_FeatherReach)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"canvas", "kind"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
