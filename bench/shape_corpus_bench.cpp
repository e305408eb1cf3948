// Opening, moving and editing vector shapes as a host does (through the C interface): corpus
// files with shape layers enlarged and saved by the engine, a subtracted shape on a large
// canvas, a shape with a density and a feather, and the first canvas and layer commands on
// stroked shapes the engine saved. The rows:
// - corpus: every corpus file with a vector shape layer, resized to 4000 pixels on its long
//   side (aspect kept) and saved, opened against the same saved file with the shapes' pixels
//   alone (their shapes and shape data dropped; target: within 1.5x, the median of at least
//   five opens of each, taken in turns); then, in the file opened once more, every vector
//   layer (shape layers and layers with a vector mask) moved three times by (+3, +2) from its
//   place, each move timed, the first included. A file that does not open (or does not
//   resize) is skipped with the reason;
// - psd-tools/path-operations/subtract-all.psd resized to 6000 x 6000, with a pixel layer of
//   the canvas's size added, saved and opened again: 20 moves of 3 pixels of its shape
//   "Ellipses" against the same moves of the pixel layer (target: within 5x, move by move);
// - a 6000 x 4000 file written by the engine with one shape of density 128 feathered by 8
//   pixels over a white background layer: its open against the file without the shape
//   (target: within 4x), and a quarter turn of the opened document against the same turn
//   without the shape (target: within 2x);
// - 20 stroked shapes on 4000 x 3000 drawn and saved by the engine: the first crop, quarter
//   turn, resize, clip (a layer above a shape clipped to it) and merge down after opening,
//   each on an editor of its own, against the same command run again after an undo (target:
//   within 1.3x), and once more after another undo with the processor's caches emptied as the
//   open leaves them (the open reads tens of megabytes of pixels, which leaves the document's
//   own structures out of the caches; a command run right after another finds them in).
//
// Each case runs in a forked child of its own, so that one that runs away or fails hard stops
// alone: a single engine call (open, command, save) that takes more than kCapSeconds stops its
// case, which prints the call it was in. The child hands its figures back to the run through a
// pipe; the times are wall-clock times of the C calls.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_paths.h"
#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "model/document.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "support/corpus_bytes.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

constexpr unsigned kCapSeconds = 30;
constexpr int kRounds = 7;          // opens of each file of a generated row, taken in turns
constexpr int kCorpusRounds = 5;    // opens (at least) of each file of a corpus row
constexpr int kCommandRounds = 5;   // fresh editors per first command
constexpr int kStoppedStatus = 3;   // the exit status of a case's child stopped by the cap

// Runaway calls
// =============

// The line printed when the cap stops the case's child: the call it was in. Written outside
// the signal handler only, read by it.
char g_stopped_line[600];

void stop_runaway_call(int) {
  // Only async-signal-safe calls here: the engine may be anywhere in its work.
  const ssize_t written = write(STDOUT_FILENO, g_stopped_line, std::strlen(g_stopped_line));
  (void)written;
  _exit(kStoppedStatus);
}

// The seconds `work` takes; the case is stopped past kCapSeconds.
template <class Work>
double capped_seconds(const std::string& call, Work&& work) {
  std::snprintf(g_stopped_line, sizeof g_stopped_line, "  stopped: a single call ran over %u s: %.500s\n",
                kCapSeconds, call.c_str());
  // Lines printed so far come before the cap's own line, which bypasses stdio.
  std::fflush(stdout);
  alarm(kCapSeconds);
  const auto start = std::chrono::steady_clock::now();
  work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  alarm(0);
  return seconds;
}

// Figures a case's child hands back through its pipe, one "name<TAB>value" line each, as they
// come: a case the cap stops keeps those it had.
class CaseReply {
 public:
  explicit CaseReply(int fd) : fd_(fd) {}
  void put(const std::string& name, double value) { put(name, std::to_string(value)); }
  void put(const std::string& name, const std::string& value) {
    const std::string line = name + '\t' + value + '\n';
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = write(fd_, line.data() + done, line.size() - done);
      if (n <= 0) return;
      done += std::size_t(n);
    }
  }

 private:
  int fd_;
};

struct CaseOutcome {
  bool finished = false;  // false: stopped by the cap or failed hard (printed)
  std::map<std::string, std::string> figures;

  double number(const std::string& name, double fallback = -1) const {
    const auto it = figures.find(name);
    return it == figures.end() ? fallback : std::stod(it->second);
  }
  std::string text(const std::string& name) const {
    const auto it = figures.find(name);
    return it == figures.end() ? std::string() : it->second;
  }
};

// Runs `work` in a forked child; its reply, and whether it finished.
CaseOutcome run_case(const std::string& name, const std::function<void(CaseReply&)>& work) {
  CaseOutcome outcome;
  int fds[2];
  std::fflush(stdout);
  if (pipe(fds) != 0) return outcome;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    std::printf("%s: no child process to run it in\n", name.c_str());
    return outcome;
  }
  if (pid == 0) {
    close(fds[0]);
    signal(SIGALRM, stop_runaway_call);
    CaseReply reply(fds[1]);
    try {
      work(reply);
    } catch (const std::exception& e) {
      std::printf("%s: failed: %s\n", name.c_str(), e.what());
    }
    std::fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    std::printf("%s: the case ended on signal %d\n", name.c_str(), WTERMSIG(status));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kStoppedStatus) {
    std::printf("%s: stopped, a single call ran over %u s\n", name.c_str(), kCapSeconds);
  }
  outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) outcome.figures[line.substr(0, tab)] = line.substr(tab + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::fflush(stdout);
  return outcome;
}

// Calls through the C interface
// =============================

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms(double seconds) { return seconds * 1000; }

// The editor of the bytes (null when they do not open; dazo_editor_last_error says why), and
// the seconds the open took.
DazoEditor* open_editor(const std::vector<std::uint8_t>& bytes, const std::string& what, double* seconds) {
  DazoEditor* editor = nullptr;
  const double s =
      capped_seconds("opening " + what, [&] { editor = dazo_editor_open_psd(bytes.data(), bytes.size()); });
  if (seconds != nullptr) *seconds = s;
  return editor;
}

void close_editor(DazoEditor* editor) { dazo_editor_close(editor); }

// The seconds the command took; -1 (the reason printed) when it failed.
double dispatch_seconds(DazoEditor* editor, const std::string& command) {
  int ok = 0;
  const double seconds = capped_seconds(command, [&] { ok = dazo_editor_dispatch(editor, command.c_str()); });
  if (ok != 1) {
    std::printf("  %s failed: %s\n", command.c_str(), dazo_editor_last_error());
    return -1;
  }
  return seconds;
}

// The document saved as a host saves it; empty (the reason printed) when that fails.
std::vector<std::uint8_t> saved_bytes(DazoEditor* editor, bool psb) {
  std::vector<std::uint8_t> out;
  capped_seconds("saving", [&] {
    std::size_t size = 0;
    std::uint8_t* data = dazo_editor_write_psd(editor, psb ? 1 : 0, &size);
    if (data != nullptr) out.assign(data, data + size);
    dazo_editor_free(data);
  });
  if (out.empty()) std::printf("  saving failed: %s\n", dazo_editor_last_error());
  return out;
}

// The host's handle is the editor's address.
Document& document_of(DazoEditor* editor) { return reinterpret_cast<Editor*>(editor)->current.document; }

// The seconds of one open of the bytes, the editor closed after; -1 when they do not open.
double open_seconds(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  double seconds = 0;
  DazoEditor* editor = open_editor(bytes, what, &seconds);
  if (editor == nullptr) return -1;
  close_editor(editor);
  return seconds;
}

struct OpenComparison {
  double ms = -1;  // medians
  double reference_ms = -1;
  double least_ms = -1;  // the steadier figure on a busy machine
  double reference_least_ms = -1;
};

// Medians of at least `rounds` opens of each, taken in turns (which comes first alternating),
// so that a change in the load of a shared machine falls on both; quick files are opened
// until each side has taken kOpenSeconds, up to kMaxOpenRounds times.
OpenComparison compare_opens(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& reference,
                             int rounds) {
  constexpr double kOpenSeconds = 0.5;
  constexpr int kMaxOpenRounds = 25;
  std::vector<double> ours, theirs;
  open_seconds(file, "the file");
  open_seconds(reference, "the reference");
  double spent = 0;
  for (int round = 0; round < rounds || (spent < kOpenSeconds && round < kMaxOpenRounds); ++round) {
    if (round % 2 == 0) {
      ours.push_back(open_seconds(file, "the file"));
      theirs.push_back(open_seconds(reference, "the reference"));
    } else {
      theirs.push_back(open_seconds(reference, "the reference"));
      ours.push_back(open_seconds(file, "the file"));
    }
    spent += std::min(ours.back(), theirs.back());
  }
  return {ms(median(ours)), ms(median(theirs)), ms(*std::min_element(ours.begin(), ours.end())),
          ms(*std::min_element(theirs.begin(), theirs.end()))};
}

std::string move_command(std::uint64_t id, std::int64_t x, std::int64_t y) {
  return R"({"op":"move_layer","layerId":")" + std::to_string(id) + R"(","x":)" + std::to_string(x) +
         R"(,"y":)" + std::to_string(y) + "}";
}

// The layer's place (x, y) in the editor's snapshot, as a host reads it; false when the
// snapshot does not hold the layer.
bool snapshot_place(DazoEditor* editor, std::uint64_t id, std::int64_t& x, std::int64_t& y) {
  char* text = nullptr;
  capped_seconds("snapshot", [&] { text = dazo_editor_snapshot(editor); });
  if (text == nullptr) return false;
  const nlohmann::json snapshot = nlohmann::json::parse(text, nullptr, false);
  dazo_editor_free(text);
  const std::string wanted = std::to_string(id);
  const std::function<bool(const nlohmann::json&)> find = [&](const nlohmann::json& node) {
    if (node.is_object()) {
      const auto it = node.find("id");
      if (it != node.end() && it->is_string() && *it == wanted && node.contains("x") && node.contains("y") &&
          node["x"].is_number() && node["y"].is_number()) {
        x = node["x"].get<std::int64_t>();
        y = node["y"].get<std::int64_t>();
        return true;
      }
    }
    if (node.is_structured()) {
      for (const nlohmann::json& child : node) {
        if (find(child)) return true;
      }
    }
    return false;
  };
  return find(snapshot);
}

// Corpus files
// ============

bool has_vector_shape(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return layer.vector_shape() != nullptr || has_vector_shape(layer.children());
  });
}

struct VectorLayer {
  std::uint64_t id = 0;
  std::string name;
  const char* kind = "";
};

// Shape layers and layers with a vector mask, groups' included, top of each list last.
void collect_vector_layers(const std::vector<Layer>& layers, std::vector<VectorLayer>& out) {
  for (const Layer& layer : layers) {
    if (layer.vector_shape() != nullptr || layer.vector_mask() != nullptr) {
      const char* kind = layer.vector_shape() == nullptr ? "vector mask"
                         : layer.vector_mask() == nullptr ? "shape"
                                                          : "shape, vector mask";
      out.push_back({layer.id(), layer.name(), kind});
    }
    collect_vector_layers(layer.children(), out);
  }
}

// Every shape layer turned into a pixel layer of the pixels the file stores for it (its whole
// drawing, where the engine holds it apart as the pixels where it varies and a colour beyond):
// its vector shape and what the writer would draw it again from dropped.
void strip_shapes(std::vector<Layer>& layers, Rect canvas) {
  for (Layer& layer : layers) {
    strip_shapes(layer.children(), canvas);
    if (layer.vector_shape() == nullptr) continue;
    if (shape_drawing_held_apart(layer)) layer = layer_with_whole_shape_drawing(layer, canvas);
    strip_layer_vector_shape(layer);
  }
}

std::vector<std::filesystem::path> corpus_files() {
  const std::filesystem::path corpus(DAZO_CORPUS_DIR);
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(corpus, error), end; !error && it != end; it.increment(error)) {
    std::string extension = it->path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (it->is_regular_file() && (extension == ".psd" || extension == ".psb")) {
      paths.push_back(std::filesystem::relative(it->path(), corpus));
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// One corpus file: nothing printed for a file without vector shapes.
void corpus_case(const std::string& name, bool psb, CaseReply& reply) {
  const std::vector<std::uint8_t> bytes = test::corpus_bytes(name);
  DazoEditor* source = open_editor(bytes, name, nullptr);
  if (source == nullptr) {
    std::printf("%s: skipped, does not open: %s\n", name.c_str(), dazo_editor_last_error());
    reply.put("skipped", 1);
    return;
  }
  if (!has_vector_shape(document_of(source).layers())) {
    close_editor(source);
    return;
  }
  const int width = document_of(source).width(), height = document_of(source).height();
  const int long_side = std::max(width, height);
  const int new_width = width >= height ? 4000 : std::max(1, int(std::lround(4000.0 * width / long_side)));
  const int new_height = height >= width ? 4000 : std::max(1, int(std::lround(4000.0 * height / long_side)));
  const std::string resize = R"({"op":"resize","width":)" + std::to_string(new_width) + R"(,"height":)" +
                             std::to_string(new_height) + "}";
  std::printf("%s, %d x %d resized to %d x %d:\n", name.c_str(), width, height, new_width, new_height);
  if (dispatch_seconds(source, resize) < 0) {
    std::printf("  skipped: the resize fails\n");
    reply.put("skipped", 1);
    close_editor(source);
    return;
  }
  const std::vector<std::uint8_t> file = saved_bytes(source, psb);
  close_editor(source);
  if (file.empty()) {
    reply.put("skipped", 1);
    return;
  }
  // The pixels alone: the saved file opened, its shapes dropped, saved again.
  DazoEditor* stripped = open_editor(file, "the saved file", nullptr);
  if (stripped == nullptr) {
    std::printf("  skipped: the saved file does not open: %s\n", dazo_editor_last_error());
    reply.put("skipped", 1);
    return;
  }
  strip_shapes(document_of(stripped).layers(),
               Rect::from_size(document_of(stripped).width(), document_of(stripped).height()));
  const std::vector<std::uint8_t> pixels_alone = saved_bytes(stripped, psb);
  close_editor(stripped);
  if (pixels_alone.empty()) {
    reply.put("skipped", 1);
    return;
  }
  const OpenComparison open = compare_opens(file, pixels_alone, kCorpusRounds);
  std::printf("  open %.1f ms against %.1f ms with the shapes' pixels alone: %.2fx (target: within 1.5x; least "
              "%.1f against %.1f ms: %.2fx)\n",
              open.ms, open.reference_ms, open.ms / open.reference_ms, open.least_ms, open.reference_least_ms,
              open.least_ms / open.reference_least_ms);
  reply.put("open_ms", open.ms);
  reply.put("pixels_alone_ms", open.reference_ms);

  DazoEditor* editor = open_editor(file, "the saved file", nullptr);
  if (editor == nullptr) {
    std::printf("  the saved file does not open again: %s\n", dazo_editor_last_error());
    return;
  }
  std::vector<VectorLayer> layers;
  collect_vector_layers(document_of(editor).layers(), layers);
  double worst = -1;
  std::string worst_where;
  int moves = 0;
  for (const VectorLayer& layer : layers) {
    std::int64_t x = 0, y = 0;
    if (!snapshot_place(editor, layer.id, x, y)) {
      std::printf("  \"%s\" (%s): not in the snapshot\n", layer.name.c_str(), layer.kind);
      continue;
    }
    std::string times;
    for (int move = 1; move <= 3; ++move) {
      const double seconds = dispatch_seconds(editor, move_command(layer.id, x + 3 * move, y + 2 * move));
      if (seconds < 0) break;
      ++moves;
      char figure[32];
      std::snprintf(figure, sizeof figure, "%s%.2f", move == 1 ? "" : ", ", ms(seconds));
      times += figure;
      if (ms(seconds) > worst) {
        worst = ms(seconds);
        worst_where = "\"" + layer.name + "\", move " + std::to_string(move);
        reply.put("worst_move_ms", worst);
        reply.put("worst_move", worst_where);
      }
    }
    std::printf("  \"%s\" (%s) at (%lld, %lld), moves of (+3, +2): %s ms\n", layer.name.c_str(), layer.kind,
                static_cast<long long>(x), static_cast<long long>(y), times.c_str());
  }
  close_editor(editor);
  if (worst >= 0) std::printf("  worst move %.2f ms (%s)\n", worst, worst_where.c_str());
  reply.put("vector_layers", double(layers.size()));
  reply.put("moves", moves);
}

void BM_ShapeCorpusOpenAndMoves(benchmark::State& state) {
  int files = 0, skipped = 0, stopped = 0, over = 0, moves = 0;
  std::vector<double> ratios;
  double worst_ratio = 0, worst_move = 0;
  std::string worst_ratio_file, worst_move_where;
  const std::vector<std::filesystem::path> paths = corpus_files();
  if (paths.empty()) std::printf("no PSD or PSB files under %s\n", DAZO_CORPUS_DIR);
  for (auto _ : state) {
    for (const std::filesystem::path& path : paths) {
      const std::string name = path.generic_string();
      const bool psb = path.extension() == ".psb" || path.extension() == ".PSB";
      const CaseOutcome outcome = run_case(name, [&](CaseReply& reply) { corpus_case(name, psb, reply); });
      if (!outcome.finished) ++stopped;
      if (outcome.number("skipped", 0) != 0) ++skipped;
      const double open = outcome.number("open_ms"), reference = outcome.number("pixels_alone_ms");
      if (open < 0 || reference <= 0) continue;
      ++files;
      const double ratio = open / reference;
      ratios.push_back(ratio);
      if (ratio > 1.5) ++over;
      if (ratio > worst_ratio) {
        worst_ratio = ratio;
        worst_ratio_file = name;
      }
      moves += int(outcome.number("moves", 0));
      if (outcome.number("worst_move_ms") > worst_move) {
        worst_move = outcome.number("worst_move_ms");
        worst_move_where = name + ", " + outcome.text("worst_move");
      }
    }
  }
  std::printf("%d corpus files with vector shapes (%d skipped, %d stopped): open against the pixels alone median "
              "%.2fx, worst %.2fx (%s), %d over 1.5x; %d moves, the worst %.2f ms (%s)\n",
              files, skipped, stopped, median(ratios), worst_ratio, worst_ratio_file.c_str(), over, moves, worst_move,
              worst_move_where.c_str());
  state.counters["files"] = files;
  state.counters["skipped"] = skipped;
  state.counters["stopped"] = stopped;
  state.counters["median_open_ratio"] = median(ratios);
  state.counters["worst_open_ratio"] = worst_ratio;
  state.counters["over_1_5x"] = over;
  state.counters["worst_move_ms"] = worst_move;
}

// A subtracted shape on a large canvas
// ====================================

// The canvas with an opaque pattern, as a pixel layer of the canvas's size.
Layer pattern_layer(Document& document, const std::string& name) {
  PixelBuffer pixels(document.width(), document.height(), PixelFormat::rgba8());
  for (int y = 0; y < pixels.height(); ++y) {
    std::uint8_t* p = pixels.row(y).data();
    for (int x = 0; x < pixels.width(); ++x, p += 4) {
      p[0] = std::uint8_t(x % 251);
      p[1] = 90;
      p[2] = std::uint8_t(y % 253);
      p[3] = 255;
    }
  }
  return Layer(document.allocate_layer_id(), name, std::move(pixels));
}

const Layer* layer_named(const std::vector<Layer>& layers, const std::string& name) {
  for (const Layer& layer : layers) {
    if (layer.name() == name) return &layer;
    if (const Layer* found = layer_named(layer.children(), name)) return found;
  }
  return nullptr;
}

// The times of `count` moves of (+3, 0) of the named layer in a fresh editor of the file;
// shorter when a move fails.
std::vector<double> moves_of(const std::vector<std::uint8_t>& file, const std::string& name, int count) {
  std::vector<double> times;
  DazoEditor* editor = open_editor(file, "the saved file", nullptr);
  if (editor == nullptr) {
    std::printf("  the saved file does not open: %s\n", dazo_editor_last_error());
    return times;
  }
  const Layer* layer = layer_named(document_of(editor).layers(), name);
  std::int64_t x = 0, y = 0;
  if (layer == nullptr || !snapshot_place(editor, layer->id(), x, y)) {
    std::printf("  no layer \"%s\" in the saved file\n", name.c_str());
  } else {
    const std::uint64_t id = layer->id();
    for (int move = 1; move <= count; ++move) {
      const double seconds = dispatch_seconds(editor, move_command(id, x + 3 * move, y));
      if (seconds < 0) break;
      times.push_back(seconds);
    }
  }
  close_editor(editor);
  return times;
}

std::string ms_list(const std::vector<double>& seconds) {
  std::string out;
  for (const double s : seconds) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%s%.2f", out.empty() ? "" : " ", ms(s));
    out += figure;
  }
  return out;
}

void subtract_all_case(CaseReply& reply) {
  constexpr const char* kName = "psd-tools/path-operations/subtract-all.psd";
  constexpr int kMoves = 20;
  const std::vector<std::uint8_t> source = test::corpus_bytes(kName);
  if (source.empty()) {
    std::printf("%s: cannot be read under %s\n", kName, DAZO_CORPUS_DIR);
    return;
  }
  DazoEditor* editor = open_editor(source, kName, nullptr);
  if (editor == nullptr) {
    std::printf("%s: does not open: %s\n", kName, dazo_editor_last_error());
    return;
  }
  if (dispatch_seconds(editor, R"({"op":"resize","width":6000,"height":6000})") < 0) {
    close_editor(editor);
    return;
  }
  // The file holds the shape alone: a pixel layer is added for the moves to be measured against.
  Document& document = document_of(editor);
  if (layer_named(document.layers(), "Pixels") == nullptr) document.add_layer(pattern_layer(document, "Pixels"));
  const std::vector<std::uint8_t> file = saved_bytes(editor, false);
  close_editor(editor);
  if (file.empty()) return;
  const std::vector<double> shape = moves_of(file, "Ellipses", kMoves);
  const std::vector<double> pixels = moves_of(file, "Pixels", kMoves);
  std::printf("subtract-all.psd at 6000 x 6000, moves of 3 px of the shape \"Ellipses\": %s ms\n",
              ms_list(shape).c_str());
  std::printf("subtract-all.psd at 6000 x 6000, the same moves of a 6000 x 6000 pixel layer: %s ms\n",
              ms_list(pixels).c_str());
  if (shape.empty() || shape.size() != pixels.size()) return;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < shape.size(); ++i) ratios.push_back(shape[i] / pixels[i]);
  const auto worst = std::max_element(ratios.begin(), ratios.end());
  const int over = int(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 5; }));
  std::printf("subtract-all.psd at 6000 x 6000, shape against pixel layer move by move: first %.2fx, median %.2fx, "
              "worst %.2fx (move %d), %d of %d over 5x (target: within 5x)\n",
              ratios.front(), median(ratios), *worst, int(worst - ratios.begin()) + 1, over, int(ratios.size()));
  reply.put("first_move_ms", ms(shape.front()));
  reply.put("pixel_first_move_ms", ms(pixels.front()));
  reply.put("median_move_ms", ms(median(shape)));
  reply.put("pixel_median_move_ms", ms(median(pixels)));
  reply.put("worst_ratio", *worst);
  reply.put("median_ratio", median(ratios));
  reply.put("over_5x", over);
}

void BM_ShapeCorpusSubtractAllMoves(benchmark::State& state) {
  CaseOutcome outcome;
  for (auto _ : state) outcome = run_case("subtract-all.psd moves", subtract_all_case);
  for (const char* name : {"first_move_ms", "pixel_first_move_ms", "median_move_ms", "pixel_median_move_ms",
                           "worst_ratio", "median_ratio", "over_5x"}) {
    state.counters[name] = outcome.number(name);
  }
}

// Shapes drawn by the engine
// ==========================

Layer shape_layer(Document& document, const std::string& name, VectorShapeContent shape) {
  Layer layer(document.allocate_layer_id(), name, PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(shape));
  update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()), nullptr);
  return layer;
}

// The canvas over a white background layer, with an ellipse of 700 x 550 (a solid fill and a
// 6 px stroke) of density 128 feathered by 8 pixels when asked; written by the engine.
std::vector<std::uint8_t> density_feather_file(bool with_shape) {
  Document document(6000, 4000, PixelFormat::rgb8());
  PixelBuffer white(document.width(), document.height(), PixelFormat::rgb8());
  white.clear(255);
  document.add_layer(Layer(document.allocate_layer_id(), "Background", std::move(white)));
  if (with_shape) {
    VectorShapeContent shape;
    shape.path.subpaths = {bench::ellipse_subpath(400.25, 500.5, 700, 550)};
    store_path_coordinates(shape.path, document.width(), document.height());
    shape.fill.color = {40, 120, 200};
    shape.stroke.enabled = true;
    shape.stroke.width = 6;
    shape.stroke.content.color = {20, 20, 90};
    shape.density = 128;
    shape.feather = 8.0;
    document.add_layer(shape_layer(document, "Shape density 128 feathered 8 px", std::move(shape)));
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// The median seconds of the command on a fresh editor of the file, over kCommandRounds
// editors; -1 when the file does not open or the command fails.
double fresh_command_seconds(const std::vector<std::uint8_t>& file, const std::string& command) {
  std::vector<double> times;
  for (int round = 0; round < kCommandRounds; ++round) {
    DazoEditor* editor = open_editor(file, "the file", nullptr);
    if (editor == nullptr) {
      std::printf("  the file does not open: %s\n", dazo_editor_last_error());
      return -1;
    }
    const double seconds = dispatch_seconds(editor, command);
    close_editor(editor);
    if (seconds < 0) return -1;
    times.push_back(seconds);
  }
  return median(times);
}

void density_feather_open_case(CaseReply& reply) {
  const std::vector<std::uint8_t> file = density_feather_file(true);
  const std::vector<std::uint8_t> without = density_feather_file(false);
  if (open_seconds(file, "the file") < 0) {
    std::printf("6000 x 4000 with a shape of density 128 feathered 8 px: does not open: %s\n",
                dazo_editor_last_error());
    return;
  }
  const OpenComparison open = compare_opens(file, without, kRounds);
  std::printf("open 6000 x 4000 with a shape of density 128 feathered 8 px over a white background: %.1f ms against "
              "%.1f ms without the shape: %.2fx (target: within 4x; least %.1f against %.1f ms)\n",
              open.ms, open.reference_ms, open.ms / open.reference_ms, open.least_ms, open.reference_least_ms);
  reply.put("open_ms", open.ms);
  reply.put("without_ms", open.reference_ms);
  reply.put("open_ratio", open.ms / open.reference_ms);
}

void density_feather_turn_case(CaseReply& reply) {
  constexpr const char* kTurn = R"({"op":"rotate","degrees":90})";
  const double bare_turn = ms(fresh_command_seconds(density_feather_file(false), kTurn));
  reply.put("without_turn_ms", bare_turn);
  const double turn = ms(fresh_command_seconds(density_feather_file(true), kTurn));
  if (turn < 0 || bare_turn < 0) return;
  std::printf("quarter turn of the opened 6000 x 4000 with a shape of density 128 feathered 8 px: %.1f ms against "
              "%.1f ms without the shape: %.2fx (target: within 2x)\n",
              turn, bare_turn, turn / bare_turn);
  reply.put("turn_ms", turn);
  reply.put("turn_ratio", turn / bare_turn);
}

void BM_ShapeCorpusDensityFeather(benchmark::State& state) {
  CaseOutcome open, turn;
  for (auto _ : state) {
    open = run_case("open of a shape of density 128 feathered 8 px", density_feather_open_case);
    turn = run_case("quarter turn of a shape of density 128 feathered 8 px", density_feather_turn_case);
  }
  for (const char* name : {"open_ms", "without_ms", "open_ratio"}) state.counters[name] = open.number(name);
  for (const char* name : {"turn_ms", "without_turn_ms", "turn_ratio"}) state.counters[name] = turn.number(name);
}

// First commands after opening
// ============================

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kShapes = 20;

// Shape i: ellipses and rounded rectangles of about 900 x 650 at staggered places, some with a
// gradient fill, stroked 4 to 12 pixels wide inside, along or outside the outline.
VectorShapeContent stroked_shape(int i) {
  const double w = 700 + (i * 37) % 400;
  const double h = 500 + (i * 53) % 300;
  const double x = 40.25 + (i * 173) % (kWidth - 1200);
  const double y = 30.5 + (i * 131) % (kHeight - 900);
  VectorShapeContent shape;
  shape.path.subpaths = {i % 2 == 0 ? bench::ellipse_subpath(x, y, w, h)
                                    : bench::rounded_rectangle_subpath(x, y, w, h, 60)};
  store_path_coordinates(shape.path, kWidth, kHeight);
  shape.fill.color = {static_cast<std::uint8_t>(40 + i * 9), 120, static_cast<std::uint8_t>(200 - i * 7)};
  if (i % 4 == 3) {
    shape.fill.kind = VectorFillKind::gradient;
    shape.fill.gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                                       GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
    shape.fill.gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  }
  shape.stroke.enabled = true;
  shape.stroke.width = 4 + (i % 3) * 4;
  shape.stroke.alignment = static_cast<std::uint8_t>(i % 3);
  shape.stroke.content.color = {20, 20, static_cast<std::uint8_t>(60 + i * 5)};
  return shape;
}

// The 20 stroked shapes with the pixels the engine drew for them, written by the engine.
std::vector<std::uint8_t> stroked_shapes_file() {
  Document document(kWidth, kHeight, PixelFormat::rgb8());
  for (int i = 0; i < kShapes; ++i) {
    document.add_layer(shape_layer(document, "Shape " + std::to_string(i + 1), stroked_shape(i)));
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

enum FirstCommand : int { kCrop = 0, kTurn = 1, kResize = 2, kClip = 3, kMergeDown = 4 };

const char* first_command_name(int command) {
  switch (command) {
    case kCrop:
      return "crop";
    case kTurn:
      return "quarter turn";
    case kResize:
      return "resize";
    case kClip:
      return "clip";
    default:
      return "merge down";
  }
}

// The command on the opened document; a clip or merge down takes the layer above the first
// shape that has one (a pixel layer added above when none has).
std::string first_command_json(DazoEditor* editor, int command) {
  switch (command) {
    case kCrop:
      return R"({"op":"crop","x":250,"y":200,"width":3000,"height":2200})";
    case kTurn:
      return R"({"op":"rotate","degrees":90})";
    case kResize:
      return R"({"op":"resize","width":3000,"height":2250})";
    default:
      break;
  }
  std::vector<Layer>& layers = document_of(editor).layers();
  std::size_t above = 0;
  for (std::size_t i = 0; i + 1 < layers.size() && above == 0; ++i) {
    if (layers[i].vector_shape() != nullptr) above = i + 1;
  }
  if (above == 0) {
    dispatch_seconds(editor, R"({"op":"add_layer"})");
    above = document_of(editor).layers().size() - 1;
  }
  const std::string id = std::to_string(document_of(editor).layers()[above].id());
  return command == kClip ? R"({"op":"set_clipping","layerId":")" + id + R"(","clipping":true})"
                          : R"({"op":"merge_down","layerId":")" + id + R"("})";
}

// Reads through more memory than the processor's caches hold, as the open of a file of tens of
// megabytes of pixels does, so that a command timed afterwards finds the document's own
// structures out of the caches as the first command after an open finds them.
void evict_caches() {
  static std::vector<std::uint64_t> sweep(std::size_t{128} << 20 >> 3, 1);
  std::uint64_t sum = 0;
  for (std::uint64_t& word : sweep) sum += ++word;
  benchmark::DoNotOptimize(sum);
}

void first_command_case(int command, CaseReply& reply) {
  const std::vector<std::uint8_t> file = stroked_shapes_file();
  std::vector<double> first, again, again_cold;
  for (int round = 0; round < kCommandRounds; ++round) {
    DazoEditor* editor = open_editor(file, "20 stroked shapes", nullptr);
    if (editor == nullptr) {
      std::printf("20 stroked shapes the engine saved: does not open: %s\n", dazo_editor_last_error());
      return;
    }
    const std::string json = first_command_json(editor, command);
    const double seconds = dispatch_seconds(editor, json);
    const bool undone = seconds >= 0 && dispatch_seconds(editor, R"({"op":"undo"})") >= 0;
    const double repeated = undone ? dispatch_seconds(editor, json) : -1;
    const bool undone_again = repeated >= 0 && dispatch_seconds(editor, R"({"op":"undo"})") >= 0;
    if (undone_again) evict_caches();
    const double repeated_cold = undone_again ? dispatch_seconds(editor, json) : -1;
    close_editor(editor);
    if (repeated_cold < 0) return;
    first.push_back(seconds);
    again.push_back(repeated);
    again_cold.push_back(repeated_cold);
  }
  const double first_ms = ms(median(first)), again_ms = ms(median(again)), cold_ms = ms(median(again_cold));
  std::printf("first %s after opening 20 stroked shapes the engine saved, 4000 x 3000: %.2f ms against %.2f ms "
              "again after an undo: %.2fx (target: within 1.3x); against %.2f ms again with the caches "
              "emptied as an open leaves them: %.2fx\n",
              first_command_name(command), first_ms, again_ms, first_ms / again_ms, cold_ms, first_ms / cold_ms);
  reply.put("first_ms", first_ms);
  reply.put("again_ms", again_ms);
  reply.put("ratio", first_ms / again_ms);
  reply.put("again_cold_ms", cold_ms);
  reply.put("cold_ratio", first_ms / cold_ms);
}

// Argument: the command (FirstCommand).
void BM_ShapeCorpusFirstCommand(benchmark::State& state) {
  const int command = int(state.range(0));
  CaseOutcome outcome;
  for (auto _ : state) {
    outcome = run_case(std::string("first ") + first_command_name(command),
                       [&](CaseReply& reply) { first_command_case(command, reply); });
  }
  for (const char* name : {"first_ms", "again_ms", "ratio", "again_cold_ms", "cold_ratio"}) {
    state.counters[name] = outcome.number(name);
  }
}

BENCHMARK(BM_ShapeCorpusOpenAndMoves)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ShapeCorpusSubtractAllMoves)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeCorpusDensityFeather)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeCorpusFirstCommand)
    ->Arg(kCrop)
    ->Arg(kTurn)
    ->Arg(kResize)
    ->Arg(kClip)
    ->Arg(kMergeDown)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
