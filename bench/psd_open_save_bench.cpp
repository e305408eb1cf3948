// Opening, flattening and writing back a PSD the way a host sees it, side by side with
// psd-tools and ImageMagick in the same run.
//
// The files: a 4000 x 3000 document of 20 photographic layers (smooth colour fields under
// sensor-like noise, which compress as little as real photographs do): an opaque background
// and 19 cut-outs of 1600 x 1200 with soft edges and masks, six of them in a group that has
// a mask of its own; stored once with PackBits and once with ZIP with prediction, each
// behind its real composite.
//
// Every run is a fresh process. Ours is dazo-psd-bench-host, which reads the file with fread
// into a buffer of its own (as examples/edit_psd.c does), opens it through the C interface,
// and then renders it at full size (dazo_editor_render) or writes it back as PSD into a file.
// psd-tools opens the file and decodes every layer and mask into arrays, composites the
// layers afresh (composite(force=True)), or opens and decodes the file as for "open" and then
// saves it (psd-tools decodes nothing unless asked, and its save alone writes the records
// back as they were read). ImageMagick reads every image of
// the file (`null:`), flattens the layers afresh (the stored composite dropped), or writes a
// PSD. Each tool gets the same thread count: KESTRO_RENDER_THREADS for ours,
// MAGICK_THREAD_LIMIT and OMP_NUM_THREADS for the peers (psd-tools runs on one thread
// whatever it is given); all cores unless DAZO_PEER_BENCH_THREADS says otherwise.
//
// Every file is flushed to the disk once written, and each tool opens it once untimed, so
// that no row pays for bringing the file and the tools into memory. Then kRounds rounds each
// run every operation of the three tools, one after the other (the operations and the tools
// in an order that turns each round): the rows of a file are measured over the same stretch
// of time, so a change in the load of a shared machine while the benchmark runs falls on all
// of them alike instead of on the operation measured first. Times are medians over the
// rounds: against
// psd-tools the time inside the process (reading and opening the file onwards; Python's
// start-up and imports excluded), against ImageMagick the wall time of the whole process
// (ours included). Peak memory is each process's peak resident size (/usr/bin/time); for
// ours also the peak growth while opening, which the host reads from /proc/self/status.
//
// Targets on all cores: open >= 5x psd-tools and >= 3x ImageMagick; open + flatten >= 20x
// psd-tools and >= 5x ImageMagick; open + write >= 2x ImageMagick; the peak growth while
// opening at most the file's bytes + 1.1x the decoded layers + the memory the kept composite
// is held in.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compositor/compositor.h"
#include "model/document.h"
#include "model/environment.h"
#include "psd/codec/packbits.h"
#include "psd/codec/stored_image_data.h"
#include "psd/document/document_io.h"
#include "psd/document/layer_encoding.h"
#include "psd_bench_files.h"

extern char** environ;

namespace kestro::psd {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kLayers = 20;
constexpr int kRounds = 3;
constexpr const char* kThreadsVariable = "DAZO_PEER_BENCH_THREADS";

// Documents
// =========

// Smooth colour fields of the layer's own, under noise of about 4 levels on every channel:
// almost every pixel differs from its neighbours, as in a camera photo. A cut-out's alpha
// is opaque inside a rounded shape and fades over its last 40 pixels.
PixelBuffer photographic_layer(int w, int h, int index, bool cut_out) {
  PixelBuffer pixels(w, h, cut_out ? PixelFormat::rgba8() : PixelFormat::rgb8());
  const int channels = pixels.format().channels;
  std::mt19937 random(static_cast<unsigned>(1000 + index));
  const double phase = index * 0.7;
  std::vector<double> column_wave(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) column_wave[std::size_t(x)] = std::sin(x * 4.0 / w + phase);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = pixels.row(y).data();
    const double v = double(y) / h;
    const double row_wave = std::cos(v * 3.3 - phase);
    for (int x = 0; x < w; ++x, p += channels) {
      const double u = double(x) / w;
      const double base[3] = {120 + 80 * column_wave[std::size_t(x)] * row_wave,
                              110 + 70 * std::sin(u * 2.9 - v * 3.7 + phase),
                              100 + 60 * row_wave + 30 * u};
      const std::uint32_t bits = random();
      for (int c = 0; c < 3; ++c) {
        // Two bytes of noise summed: a triangle of about +-4 levels around the field.
        const int noise = int((bits >> (c * 8)) & 7) + int((bits >> (c * 8 + 4)) & 7) - 7;
        p[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise, 0.0, 255.0));
      }
      if (channels == 4) {
        const double dx = (x - w / 2.0) / (w / 2.0);
        const double dy = (y - h / 2.0) / (h / 2.0);
        const double fourth = dx * dx * dx * dx + dy * dy * dy * dy;
        const double edge = (1.0 - std::sqrt(std::sqrt(fourth))) * std::min(w, h) / 2.0;
        p[3] = static_cast<std::uint8_t>(std::clamp(edge * 255.0 / 40.0, 0.0, 255.0));
      }
    }
  }
  return pixels;
}

// A soft ellipse over the rectangle.
LayerMask ellipse_mask(Rect bounds) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  const double cx = bounds.width / 2.0;
  const double cy = bounds.height / 2.0;
  for (int y = 0; y < bounds.height; ++y) {
    std::uint8_t* p = mask.pixels.row(y).data();
    for (int x = 0; x < bounds.width; ++x) {
      const double dx = (x - cx) / cx;
      const double dy = (y - cy) / cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      p[x] = static_cast<std::uint8_t>(std::clamp((1.2 - d) * 400.0, 0.0, 255.0));
    }
  }
  return mask;
}

// The opaque background, then 19 cut-outs at staggered places with masks; layers 8 to 13 in
// a group with a mask.
Document bench_document() {
  Document d(kWidth, kHeight, PixelFormat::rgb8());
  d.add_layer(Layer(d.allocate_layer_id(), "Background", photographic_layer(kWidth, kHeight, 0, false)));
  Layer group(d.allocate_layer_id(), "Group", LayerKind::group);
  group.set_mask(ellipse_mask(Rect{500, 300, 3000, 2400}));
  for (int index = 1; index < kLayers; ++index) {
    const int w = 1600;
    const int h = 1200;
    const Rect bounds{(index * 173) % (kWidth - w), (index * 131) % (kHeight - h), w, h};
    Layer layer(d.allocate_layer_id(), "Layer " + std::to_string(index),
                photographic_layer(w, h, index, true));
    layer.set_bounds(bounds);
    layer.set_mask(ellipse_mask(bounds));
    if (index >= 8 && index <= 13) {
      group.children().push_back(std::move(layer));
      if (index == 13) d.add_layer(std::move(group));
    } else {
      d.add_layer(std::move(layer));
    }
  }
  return d;
}

// One stored plane back to bytes: raw, or PackBits behind its row table.
std::vector<std::uint8_t> plane_of(const EncodedChannel& channel) {
  const std::size_t width = std::size_t(channel.width);
  const std::size_t height = std::size_t(channel.height);
  if (channel.compression == 0) return channel.data;
  std::vector<std::uint8_t> plane;
  plane.reserve(width * height);
  std::size_t at = height * 2;
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t count = (std::size_t(channel.data[y * 2]) << 8) | channel.data[y * 2 + 1];
    const std::vector<std::uint8_t> row = decode_packbits_scanline(
        std::span<const std::uint8_t>(channel.data).subspan(at, count), width, nullptr);
    plane.insert(plane.end(), row.begin(), row.end());
    at += count;
  }
  return plane;
}

// The document with every layer channel stored as ZIP with prediction (compression 3),
// behind its composite.
std::vector<std::uint8_t> zip_predicted_file(const Document& document) {
  const Rect canvas = Rect::from_size(kWidth, kHeight);
  std::vector<EncodedLayer> records;
  for (const Layer& layer : document.layers()) append_encoded_layers(layer, records, false, canvas);
  for (EncodedLayer& record : records) {
    for (EncodedChannel& channel : record.channels) {
      if (channel.width == 0 || channel.height == 0) continue;
      std::vector<std::uint8_t> plane = plane_of(channel);
      const std::size_t width = std::size_t(channel.width);
      for (std::size_t y = 0; y < std::size_t(channel.height); ++y) {
        for (std::size_t x = width - 1; x > 0; --x) {
          plane[y * width + x] = static_cast<std::uint8_t>(plane[y * width + x] - plane[y * width + x - 1]);
        }
      }
      bench::store_deflated(channel, plane, 3);
    }
  }
  const PixelBuffer composite = Compositor().flatten_rgb8(document, nullptr);
  return bench::layered_file_of(records, kWidth, kHeight, &composite);
}

std::uint64_t decoded_layer_bytes(const std::vector<Layer>& layers) {
  std::uint64_t total = 0;
  for (const Layer& layer : layers) {
    total += layer.pixels().byte_size();
    if (layer.mask()) total += layer.mask()->pixels.byte_size();
    total += decoded_layer_bytes(layer.children());
  }
  return total;
}

struct BenchFile {
  std::string name;
  std::filesystem::path path;
  double mib = 0;
  double decoded_mib = 0;
  double composite_mib = 0;       // the composite's stored bytes
  double kept_composite_mib = 0;  // the memory the editor keeps them in
};

// Waits until the file's bytes are on the disk, so that the system does not write them out
// while the first runs read it.
void flush_to_disk(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

BenchFile save_file(const std::filesystem::path& folder, const std::string& name,
                    const std::vector<std::uint8_t>& bytes) {
  BenchFile file{name, folder / name, bytes.size() / 1048576.0, 0, 0, 0};
  std::ofstream(file.path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  flush_to_disk(file.path);
  // What the file decodes to, as the editor's open makes it: the layers, and the composite's
  // stored bytes, which it keeps to write an unedited document back as it came.
  ReadOptions options;
  options.keep_image_data = true;
  const Document document = DocumentIo::read(bytes, options);
  file.decoded_mib = decoded_layer_bytes(document.layers()) / 1048576.0;
  if (const auto& stored = document.metadata().stored_image_data) {
    file.composite_mib = stored->size / 1048576.0;
    file.kept_composite_mib = held_image_data_bytes(*stored) / 1048576.0;
  }
  return file;
}

std::vector<BenchFile> bench_files(const std::filesystem::path& folder) {
  const Document document = bench_document();
  std::vector<BenchFile> files;
  files.push_back(save_file(folder, "photo-packbits.psd", DocumentIo::write_layered_rgb8(document, {false})));
  files.push_back(save_file(folder, "photo-zip-predicted.psd", zip_predicted_file(document)));
  return files;
}

// Running the tools
// =================

struct Run {
  bool ok = false;
  double wall = 0;      // the whole process
  double inside = 0;    // what the process timed itself; the wall time for ImageMagick
  double peak_mib = 0;  // peak resident size of the process
  // Ours only: peak growth while opening, and first touches of memory.
  double open_growth_mib = 0;
  long minor_faults = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The environment with every thread setting replaced by `threads`.
std::vector<std::string> environment_with_threads(int threads) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("KESTRO_RENDER_", 0) == 0 || entry.rfind("MAGICK_THREAD_LIMIT=", 0) == 0 ||
        entry.rfind("OMP_NUM_THREADS=", 0) == 0) {
      continue;
    }
    entries.push_back(entry);
  }
  const std::string count = std::to_string(threads);
  entries.push_back("KESTRO_RENDER_THREADS=" + count);
  entries.push_back("MAGICK_THREAD_LIMIT=" + count);
  entries.push_back("OMP_NUM_THREADS=" + count);
  return entries;
}

// Runs the command under /usr/bin/time (whose small process starts it, so that the peak it
// reports is the command's own) with standard output captured.
Run run_process(const std::vector<std::string>& command, int threads, std::string& output) {
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / ("dazo_peer_rss_" + std::to_string(getpid()));
  std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", report.string()};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_with_threads(threads);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  Run run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return run;
  }
  output.clear();
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, std::size_t(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.wall = seconds_since(start);
  run.inside = run.wall;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream peak(report);
    long kib = -1;
    run.ok = static_cast<bool>(peak >> kib);
    run.peak_mib = kib / 1024.0;
  }
  std::filesystem::remove(report);
  return run;
}

enum class Operation { open, flatten, write };
constexpr const char* kOperationNames[] = {"open", "open+flatten", "open+write"};

std::filesystem::path host_program() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dazo-psd-bench-host";
}

Run run_ours(Operation operation, const BenchFile& file, const std::filesystem::path& out, int threads) {
  const char* modes[] = {"open", "flatten", "write"};
  std::string output;
  Run run = run_process({host_program().string(), modes[int(operation)], file.path.string(), out.string()},
                        threads, output);
  double read_s = 0, open_s = 0, step_s = 0, total_s = 0;
  long base_kib = 0, open_peak_kib = 0, peak_kib = 0;
  std::istringstream in(output);
  if (run.ok && (in >> read_s >> open_s >> step_s >> total_s >> base_kib >> open_peak_kib >> peak_kib >>
                 run.minor_faults)) {
    run.inside = read_s + open_s + step_s;
    run.open_growth_mib = (open_peak_kib - base_kib) / 1024.0;
  } else {
    run.ok = false;
  }
  return run;
}

Run run_psd_tools(Operation operation, const BenchFile& file, const std::filesystem::path& out, int threads) {
  // Timed from before the file is opened; the imports are done by then.
  const std::string script =
      "import sys,time\n"
      "import numpy\n"
      "from psd_tools import PSDImage\n"
      "t=time.perf_counter()\n"
      "psd=PSDImage.open(sys.argv[2])\n"
      "if sys.argv[1]!='flatten':\n"
      "  arrays=[l.numpy() for l in psd.descendants() if not l.is_group()]\n"
      "  masks=[l.numpy('mask') for l in psd.descendants() if l.has_mask()]\n"
      "if sys.argv[1]=='flatten':\n"
      "  image=psd.composite(force=True)\n"
      "elif sys.argv[1]=='write':\n"
      "  psd.save(sys.argv[3])\n"
      "print(time.perf_counter()-t)\n";
  const char* modes[] = {"open", "flatten", "write"};
  std::string output;
  Run run = run_process({"/usr/bin/python3", "-c", script, modes[int(operation)], file.path.string(), out.string()},
                        threads, output);
  if (run.ok && std::sscanf(output.c_str(), "%lf", &run.inside) != 1) run.ok = false;
  return run;
}

Run run_magick(Operation operation, const BenchFile& file, const std::filesystem::path& out, int threads) {
  std::vector<std::string> command{"/usr/bin/convert-im6.q16", file.path.string()};
  if (operation == Operation::open) {
    command.push_back("null:");
  } else if (operation == Operation::flatten) {
    // The first image is the stored composite: the layers are flattened afresh.
    for (const char* arg : {"-delete", "0", "-background", "none", "-flatten", "null:"}) command.push_back(arg);
  } else {
    command.push_back(out.string());
  }
  std::string output;
  return run_process(command, threads, output);
}

enum class Tool { ours, psd_tools, magick };

Run run_tool(Tool tool, Operation operation, const BenchFile& file, const std::filesystem::path& out,
             int threads) {
  switch (tool) {
    case Tool::ours: return run_ours(operation, file, out, threads);
    case Tool::psd_tools: return run_psd_tools(operation, file, out, threads);
    default: return run_magick(operation, file, out, threads);
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Medians {
  bool ok = true;
  double wall = 0, inside = 0, peak_mib = 0, open_growth_mib = 0, minor_faults = 0;
};

Medians medians_of(const std::vector<Run>& runs) {
  Medians m;
  std::vector<double> wall, inside, peak, growth, faults;
  for (const Run& run : runs) {
    m.ok = m.ok && run.ok;
    wall.push_back(run.wall);
    inside.push_back(run.inside);
    peak.push_back(run.peak_mib);
    growth.push_back(run.open_growth_mib);
    faults.push_back(double(run.minor_faults));
  }
  m.ok = m.ok && !runs.empty();
  m.wall = median(wall);
  m.inside = median(inside);
  m.peak_mib = median(peak);
  m.open_growth_mib = median(growth);
  m.minor_faults = median(faults);
  return m;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

int bench_threads() {
  if (const std::optional<std::string> setting = environment_variable(kThreadsVariable)) {
    const int value = std::atoi(setting->c_str());
    if (value >= 1) return value;
  }
  return std::max(1, int(std::thread::hardware_concurrency()));
}

double ratio(const Medians& theirs, const Medians& ours, bool inside) {
  if (!theirs.ok || !ours.ok) return 0;
  return inside ? theirs.inside / ours.inside : theirs.wall / ours.wall;
}

void BM_PsdOpenSaveVsPeers(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("dazo_open_save_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const int threads = bench_threads();
  const std::vector<BenchFile> files = bench_files(folder);
  double worst[3][2] = {{1e30, 1e30}, {1e30, 1e30}, {1e30, 1e30}};  // [operation][psd-tools, magick]
  double worst_memory_share = 0;
  for (auto _ : state) {
    std::printf("\n%d threads for every tool; %d rounds of every operation; load average before: %s\n",
                threads, kRounds, load_average().c_str());
    std::printf("%-24s %-12s | %8s %8s %8s %7s | %8s %8s %7s | %8s %7s | %6s %6s\n", "file (MiB)",
                "operation", "ours s", "ours wl", "ours MiB", "faults", "pt s", "pt wall", "pt MiB",
                "im wall", "im MiB", "x pt", "x im");
    for (const BenchFile& file : files) {
      const std::filesystem::path out = folder / "out.psd";
      for (const Tool tool : {Tool::ours, Tool::psd_tools, Tool::magick}) {
        run_tool(tool, Operation::open, file, out, threads);
      }
      std::vector<Run> runs[3][3];  // [operation][tool]
      for (int round = 0; round < kRounds; ++round) {
        for (int step = 0; step < 3; ++step) {
          const auto operation = static_cast<Operation>((round + step) % 3);
          for (int turn = 0; turn < 3; ++turn) {
            const int tool = (round + turn) % 3;
            runs[int(operation)][tool].push_back(
                run_tool(static_cast<Tool>(tool), operation, file, out, threads));
            std::filesystem::remove(out);
          }
        }
      }
      for (Operation operation : {Operation::open, Operation::flatten, Operation::write}) {
        const std::vector<Run>* row = runs[int(operation)];
        const std::vector<Run>& ours = row[int(Tool::ours)];
        const std::vector<Run>& pt = row[int(Tool::psd_tools)];
        const std::vector<Run>& im = row[int(Tool::magick)];
        const Medians o = medians_of(ours), p = medians_of(pt), m = medians_of(im);
        const double x_pt = ratio(p, o, true);
        const double x_im = ratio(m, o, false);
        worst[int(operation)][0] = std::min(worst[int(operation)][0], x_pt);
        worst[int(operation)][1] = std::min(worst[int(operation)][1], x_im);
        char label[64];
        std::snprintf(label, sizeof label, "%s (%.0f)", file.name.c_str(), file.mib);
        std::printf("%-24s %-12s | %8.3f %8.3f %8.0f %7.0f | %8.3f %8.3f %7.0f | %8.3f %7.0f | %6.1f %6.1f\n",
                    label, kOperationNames[int(operation)], o.inside, o.wall, o.peak_mib, o.minor_faults,
                    p.inside, p.wall, p.peak_mib, m.wall, m.peak_mib, x_pt, x_im);
        if (!o.ok || !p.ok || !m.ok) {
          std::printf("  a run failed: ours %s, psd-tools %s, ImageMagick %s\n", o.ok ? "ok" : "FAILED",
                      p.ok ? "ok" : "FAILED", m.ok ? "ok" : "FAILED");
        }
        if (operation == Operation::open) {
          const double limit = file.mib + 1.1 * file.decoded_mib + file.kept_composite_mib;
          worst_memory_share = std::max(worst_memory_share, o.open_growth_mib / limit);
          std::printf("  ours while opening: grew %.0f MiB (limit: file %.0f + 1.1 x %.0f decoded + %.1f kept"
                      " composite = %.0f; the composite's %.0f MiB of stored bytes are kept in %.1f MiB)\n",
                      o.open_growth_mib, file.mib, file.decoded_mib, file.kept_composite_mib, limit,
                      file.composite_mib, file.kept_composite_mib);
        }
        std::fflush(stdout);
      }
    }
    std::printf("ours s, pt s: time inside the process from reading the file on; ours wl, pt wall, im wall:\n"
                "the whole process; x pt = pt s / ours s; x im = im wall / ours wl; MiB: peak resident size;\n"
                "faults: ours' minor page faults. Load average after: %s\n",
                load_average().c_str());
  }
  std::filesystem::remove_all(folder);
  state.counters["threads"] = threads;
  state.counters["open_x_psd_tools"] = worst[0][0];
  state.counters["open_x_magick"] = worst[0][1];
  state.counters["flatten_x_psd_tools"] = worst[1][0];
  state.counters["flatten_x_magick"] = worst[1][1];
  state.counters["write_x_magick"] = worst[2][1];
  state.counters["open_memory_of_limit"] = worst_memory_share;
}

BENCHMARK(BM_PsdOpenSaveVsPeers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestro::psd
