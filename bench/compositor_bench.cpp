// Benchmark of flatten_rgb8 across worker counts: a 4000 x 3000 document of 20 full-canvas
// layers (normal, multiply and screen layers, masks, an isolated group, a pass-through
// group, two adjustment layers) and an 8000 x 8000 document of 10 layers. The worker count
// is fixed once per process, so every setting renders in a process of its own (this
// executable, run again on BM_FlattenChild); each reports its time, the time of a plain
// pass that reads every layer once and writes the canvas once (the memory bound), a hash
// of the bytes, its peak memory and the minor page faults of one flatten (first touches of
// fresh memory: the result and coverage themselves, and any working buffer not reused).
// Targets: within 3x of the memory bound on all cores, and a parallel efficiency of at
// least 0.7 at 8 workers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color/adjustment_layer_metadata.h"
#include "color/adjustment_settings.h"
#include "compositor/compositor.h"
#include "model/document.h"
#include "model/environment.h"

// The executable plays two parts. As the parent it starts itself once per worker setting, passing
// the scenario, the thread count and an output path in the environment. As a child it finds those
// variables during static initialisation, registers the child benchmark, times the flatten and the
// memory bound, and writes one line of numbers to that path. The parent reads the line back, adds
// the peak memory the kernel reports, prints a table and fails the benchmark if a setting failed
// or the hashes differ.
extern char** environ;

namespace kestro {
namespace {

// Both names start with the prefix run_child strips from the inherited environment; a new name has
// to keep it.
constexpr const char* kScenarioVariable = "DAZO_FLATTEN_BENCH_SCENARIO";
constexpr const char* kOutputVariable = "DAZO_FLATTEN_BENCH_OUT";
// The single worker has to come first, since the speed-up is measured against the first result.
// The counters at the end need the 8.
constexpr int kWorkerSettings[] = {1, 2, 4, 8, 16};
constexpr int kTimedRuns = 3;

// The name is what the child receives and looks up, so it must be unique in the table.
struct Scenario {
  const char* name;
  int width;
  int height;
  int layers;  // pixel and adjustment layers, the unit of megapixel-layers
};

constexpr Scenario kScenarios[] = {{"4000x3000x20", 4000, 3000, 20},
                                   {"8000x8000x10", 8000, 8000, 10}};

// Documents
// =========

// Full-canvas rgba8 with a pattern of its own and alpha between 160 and 255.
Layer canvas_layer(std::uint64_t id, int width, int height, int seed, BlendMode mode) {
  PixelBuffer pixels(width, height, PixelFormat::rgba8());
  std::uint8_t* p = pixels.data().data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      // The casts wrap on purpose: x = 250 with seed 1 gives 287, stored as 31.
      p[0] = static_cast<std::uint8_t>(x + seed * 37);
      p[1] = static_cast<std::uint8_t>(y + seed * 11);
      p[2] = static_cast<std::uint8_t>((x >> 2) + (y >> 3) + seed);
      p[3] = static_cast<std::uint8_t>(160 + ((x * 7 + y * 3 + seed) % 96));
    }
  }
  Layer layer(id, "layer", std::move(pixels));
  layer.set_blend_mode(mode);
  return layer;
}

// A mask over the whole canvas that fades across it.
LayerMask canvas_mask(int width, int height, int seed) {
  LayerMask mask;
  mask.bounds = {0, 0, width, height};
  mask.pixels = PixelBuffer(width, height, PixelFormat::gray8());
  std::uint8_t* p = mask.pixels.data().data();
  for (int y = 0; y < height; ++y) {
    // The value steps by 9 every 16 pixels and wraps: a block sum of 28 gives 252, while 29 gives
    // 261, stored as 5.
    for (int x = 0; x < width; ++x) *p++ = static_cast<std::uint8_t>((x / 16 + y / 16 + seed) * 9);
  }
  return mask;
}

// Brightness and contrast are filled in for the invert layer as well, which lets one helper make
// both adjustments.
Layer adjustment(std::uint64_t id, AdjustmentKind kind) {
  AdjustmentSettings settings;
  settings.kind = kind;
  settings.brightness_contrast.brightness = 20;
  settings.brightness_contrast.contrast = 10;
  Layer layer(id, "adjustment", LayerKind::adjustment);
  configure_adjustment_layer(layer, settings);
  return layer;
}

// Only a count of 10 is treated apart; any other count gets the 20-layer arrangement, so a new
// scenario needs a branch of its own. Groups take ids but are not counted as layers.
Document scenario_document(const Scenario& s) {
  Document document(s.width, s.height, PixelFormat::rgb8());
  const BlendMode modes[] = {BlendMode::normal, BlendMode::multiply, BlendMode::screen};
  std::uint64_t id = 1;
  int seed = 0;
  // The seed picks the pattern and the blend mode together, so the modes cycle: seeds 0, 1, 2 are
  // normal, multiply, screen, and 3 is normal again. The id counter is shared with groups and
  // adjustments to keep ids unique.
  const auto next_layer = [&](bool masked) {
    Layer layer = canvas_layer(id++, s.width, s.height, seed, modes[seed % 3]);
    if (masked) layer.set_mask(canvas_mask(s.width, s.height, seed));
    ++seed;
    return layer;
  };
  if (s.layers == 10) {
    for (int i = 0; i < 10; ++i) document.add_layer(next_layer(i % 3 == 2));
    return document;
  }
  // 14 layers at the root (2 of them adjustments) and two groups of 3.
  for (int i = 0; i < 6; ++i) document.add_layer(next_layer(i % 3 == 2));
  Layer isolated(id++, "isolated", LayerKind::group);
  for (int i = 0; i < 3; ++i) isolated.add_child(next_layer(i == 1));
  isolated.set_opacity(0.8f);
  document.add_layer(std::move(isolated));
  document.add_layer(adjustment(id++, AdjustmentKind::brightness_contrast));
  for (int i = 0; i < 3; ++i) document.add_layer(next_layer(i == 0));
  Layer pass_through(id++, "pass-through", LayerKind::group);
  for (int i = 0; i < 3; ++i) pass_through.add_child(next_layer(false));
  pass_through.set_blend_mode(BlendMode::passThrough);
  pass_through.set_opacity(0.7f);
  pass_through.set_mask(canvas_mask(s.width, s.height, 5));
  document.add_layer(std::move(pass_through));
  document.add_layer(adjustment(id++, AdjustmentKind::invert));
  for (int i = 0; i < 3; ++i) document.add_layer(next_layer(i == 2));
  return document;
}

// The memory bound
// ================

void collect_pixel_layers(const std::vector<Layer>& layers, std::vector<const PixelBuffer*>& out) {
  // Walks into groups and leaves out layers with empty buffers. The pointers lead into the
  // document, which must stay unchanged while they are in use.
  for (const Layer& layer : layers) {
    if (layer.kind() == LayerKind::group) {
      collect_pixel_layers(layer.children(), out);
    } else if (!layer.pixels().empty()) {
      out.push_back(&layer.pixels());
    }
  }
}

// Reads every layer's bytes once and writes the canvas and coverage once, on as many
// strips as the flatten uses.
void memory_bound_pass(const Document& document, int workers, PixelBuffer& canvas,
                       std::vector<std::uint8_t>& coverage) {
  std::vector<const PixelBuffer*> layers;
  collect_pixel_layers(document.layers(), layers);
  const int width = document.width();
  const int height = document.height();
  // Rounded up so that no row is left over: 3000 rows on 16 workers make strips of 188, the last
  // one 180. The worker count must be at least 1.
  const int rows_per_strip = (height + workers - 1) / workers;
  std::uint8_t* out = canvas.data().data();
  std::vector<std::future<void>> strips;
  for (int y0 = 0; y0 < height; y0 += rows_per_strip) {
    const int y1 = std::min(height, y0 + rows_per_strip);
    // The strip's limits are copied because they change with the loop; the rest may be captured by
    // reference since the function waits for the strips before it returns. Strips write separate
    // rows and need no lock.
    strips.push_back(std::async(std::launch::async, [&, y0, y1] {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
      for (int y = y0; y < y1; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (const PixelBuffer* layer : layers) {
          const std::uint8_t* src = layer->row(y).data();
          // Taking the maximum makes the result depend on every source byte at little cost. It
          // assumes layers as wide and tall as the canvas with four bytes per pixel.
          for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::max(row[i], src[i]);
        }
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * width * 3;
        std::uint8_t* cov = coverage.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
          dst[x * 3] = row[x * 4];
          dst[x * 3 + 1] = row[x * 4 + 1];
          dst[x * 3 + 2] = row[x * 4 + 2];
          cov[x] = row[x * 4 + 3];
        }
      }
    }));
  }
  // Besides waiting, get() rethrows an exception raised in a strip.
  for (std::future<void>& strip : strips) strip.get();
}

// Child: one worker setting
// =========================

bool environment_is_child() {
  // Both are required, which is why the child may dereference the two values without checking
  // them.
  return environment_variable_is_set(kScenarioVariable) &&
         environment_variable_is_set(kOutputVariable);
}

// Minor page faults of the whole process so far: first touches of fresh memory.
long process_minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// User and system time of the whole process so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec * 1e-6;
}

// The steady clock is not moved by changes to the system time.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The running hash is a parameter so that calls can be chained over several buffers; the
// multiplication wraps at 64 bits.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

void BM_FlattenChild(benchmark::State& state) {
  const std::optional<std::string> name = environment_variable(kScenarioVariable);
  const std::optional<std::string> output = environment_variable(kOutputVariable);
  const Scenario* scenario = nullptr;
  for (const Scenario& s : kScenarios) {
    if (*name == s.name) scenario = &s;
  }
  if (scenario == nullptr) {
    // Nothing is written to the output file on this path, so the parent's read fails and the
    // setting counts as failed.
    state.SkipWithError("unknown scenario");
    for (auto _ : state) {
    }
    return;
  }
  const Document document = scenario_document(*scenario);
  const int workers = hardware_worker_threads();
  // The large start values let the first run always replace them in the minimum.
  double flatten_seconds = 1e30;
  double flatten_cpu_seconds = 1e30;
  double bound_seconds = 1e30;
  std::uint64_t hash = 0;
  long faults = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> coverage;
    // Untimed, so that first-use costs such as starting threads and touching fresh buffers stay
    // out of the runs below.
    PixelBuffer rgb = Compositor().flatten_rgb8(document, &coverage);  // warm-up
    const long faults_start = process_minor_faults();
    for (int run = 0; run < kTimedRuns; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = process_cpu_seconds();
      // The previous result lives until the new one is assigned, so the peak memory includes both.
      rgb = Compositor().flatten_rgb8(document, &coverage);
      // The CPU and wall minima are taken separately and may come from different runs.
      flatten_cpu_seconds = std::min(flatten_cpu_seconds, process_cpu_seconds() - cpu_start);
      flatten_seconds = std::min(flatten_seconds, seconds_since(start));
    }
    // Unlike the times this is an average over the runs, rounded down.
    faults = (process_minor_faults() - faults_start) / kTimedRuns;
    // The colour bytes are hashed first and the coverage continues from that hash, so a difference
    // in either shows.
    hash = fnv1a(coverage, fnv1a(rgb.const_bytes(), 0xcbf29ce484222325ULL));
    PixelBuffer canvas(document.width(), document.height(), PixelFormat::rgb8());
    std::vector<std::uint8_t> bound_coverage(coverage.size());
    // One pass more than for the flatten: the first also pays for touching the new canvas, and the
    // minimum discards it.
    for (int run = 0; run < kTimedRuns + 1; ++run) {
      const auto start = std::chrono::steady_clock::now();
      memory_bound_pass(document, std::min(workers, 16), canvas, bound_coverage);
      bound_seconds = std::min(bound_seconds, seconds_since(start));
    }
    benchmark::DoNotOptimize(canvas.const_bytes().data());
  }
  // The order of these fields must match the order in which run_child reads them.
  std::ofstream(*output) << flatten_seconds << ' ' << flatten_cpu_seconds << ' ' << bound_seconds
                         << ' ' << hash << ' ' << faults << '\n';
}
// Registered only in the processes the parent starts.
const bool g_child_registered = [] {
  // Runs before main, so the benchmark is already registered when the library applies the filter.
  if (environment_is_child()) {
    benchmark::RegisterBenchmark("BM_FlattenChild", BM_FlattenChild)->Iterations(1);
  }
  return true;
}();

// Parent: every worker setting
// ============================

struct ChildResult {
  // Starts false, so each early return from run_child reads as a failure.
  bool ok = false;
  double flatten_seconds = 0;
  double flatten_cpu_seconds = 0;  // summed over the workers: grows when they contend
  double bound_seconds = 0;
  std::uint64_t hash = 0;
  // The highest resident size of the child over its whole life, document and warm-up included.
  long peak_kib = 0;
  long faults = 0;  // minor page faults per flatten
};

ChildResult run_child(const Scenario& scenario, int workers) {
  ChildResult result;
  char path[] = "/tmp/dazo_flatten_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return result;
  // Only the unique name is needed; the child opens the file itself.
  close(fd);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Render settings from the caller's shell would otherwise reach the child and distort the
    // comparison, or stand beside the values added below. rfind at position 0 tests for a prefix.
    if (entry.rfind("KESTRO_RENDER_", 0) == 0 || entry.rfind("DAZO_FLATTEN_BENCH_", 0) == 0) {
      continue;
    }
    env_strings.push_back(entry);
  }
  env_strings.push_back("KESTRO_RENDER_THREADS=" + std::to_string(workers));
  env_strings.push_back(std::string(kScenarioVariable) + "=" + scenario.name);
  env_strings.push_back(std::string(kOutputVariable) + "=" + path);
  std::vector<char*> envp;
  // The pointers lead into env_strings, so entries must be added before this loop.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  // The library appends the fixed iteration count to the name after a slash, which this pattern
  // relies on.
  std::string filter = "--benchmark_filter=^BM_FlattenChild/";
  char* argv[] = {self.data(), filter.data(), nullptr};
  // The child reports through its file; its own benchmark output would only repeat headers.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &quiet, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned == 0) {
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, while RUSAGE_CHILDREN would give the largest peak
    // among all children so far.
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      std::ifstream in(path);
      // A missing or malformed number leaves the stream failed, and ok becomes false.
      result.ok = static_cast<bool>(in >> result.flatten_seconds >> result.flatten_cpu_seconds >>
                                    result.bound_seconds >> result.hash >> result.faults);
      result.peak_kib = usage.ru_maxrss;
    }
  }
  std::remove(path);
  return result;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void BM_FlattenRgb8Workers(benchmark::State& state) {
  const Scenario& scenario = kScenarios[state.range(0)];
  // 4000 x 3000 x 20 makes 240 megapixel-layers, 8000 x 8000 x 10 makes 640.
  const double megapixel_layers = double(scenario.width) * scenario.height * scenario.layers / 1e6;
  std::vector<std::pair<int, ChildResult>> results;
  for (auto _ : state) {
    std::printf("\nflatten_rgb8 %s (%.0f megapixel-layers), load average before: %s\n",
                scenario.name, megapixel_layers, load_average().c_str());
    std::printf("%8s %10s %8s %9s %9s %10s %9s %12s %6s %8s  %s\n", "workers", "flatten s",
                "cpu s", "MP-L/s", "speed-up", "efficiency", "peak MiB", "mem-bound s", "ratio",
                "faults", "hash");
    for (int workers : kWorkerSettings) {
      const ChildResult r = run_child(scenario, workers);
      // Stored before the check, so that a failed setting is still found after the loop and the
      // first entry remains the single worker.
      results.emplace_back(workers, r);
      if (!r.ok) {
        std::printf("%8d  failed\n", workers);
        continue;
      }
      const double base = results.front().second.ok ? results.front().second.flatten_seconds : 0;
      // With 8.0 s on one worker and 1.25 s on eight, the speed-up is 6.4 and the efficiency 0.8.
      // If the single worker failed, both print as 0.
      const double speed_up = base > 0 ? base / r.flatten_seconds : 0;
      std::printf("%8d %10.3f %8.3f %9.1f %9.2f %10.2f %9.0f %12.3f %6.2f %8ld  %016llx\n", workers,
                  r.flatten_seconds, r.flatten_cpu_seconds, megapixel_layers / r.flatten_seconds,
                  speed_up, speed_up / std::min(workers, 16), r.peak_kib / 1024.0, r.bound_seconds,
                  r.flatten_seconds / r.bound_seconds, r.faults,
                  static_cast<unsigned long long>(r.hash));
    }
    std::printf("load average after: %s\n", load_average().c_str());
  }
  bool same = true;
  for (const auto& [workers, r] : results) {
    // Failures are sorted out first, since a failed entry has a hash of 0 and times that must not
    // be divided by.
    if (!r.ok) {
      state.SkipWithError("a worker setting failed");
      return;
    }
    same = same && r.hash == results.front().second.hash;
  }
  if (!same) {
    state.SkipWithError("the bytes differ between worker settings");
    return;
  }
  const ChildResult& one = results.front().second;
  for (const auto& [workers, r] : results) {
    if (workers == 8) {
      state.counters["speed_up_8"] = one.flatten_seconds / r.flatten_seconds;
      state.counters["efficiency_8"] = one.flatten_seconds / r.flatten_seconds / 8;
      state.counters["bound_ratio_8"] = r.flatten_seconds / r.bound_seconds;
      state.counters["MPL_per_s_8"] = megapixel_layers / r.flatten_seconds;
      state.counters["peak_MiB_8"] = r.peak_kib / 1024.0;
    }
  }
}
// The argument is an index into kScenarios. One iteration is enough because it already runs every
// worker setting, with repeated timings inside each child.
BENCHMARK(BM_FlattenRgb8Workers)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestro
