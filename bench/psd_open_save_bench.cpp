// Opening and saving a 4000 x 3000 document of 20 layers with masks and a group, stored as
// PackBits, as ZIP with prediction and as PSB, side by side with psd-tools and ImageMagick
// on the same files in the same run. Ours: DocumentIo::read with 1 worker and with every
// worker, then open + write back through the C interface. Peers: psd-tools decoding every
// layer into an array and saving, ImageMagick reading every layer (`null:`) and writing a
// PSD. Each figure is the best of a few runs; peak memory is measured once per operation in
// a child process of its own. Targets on all cores: open at least 5x faster than psd-tools
// and 3x faster than ImageMagick, open + write at least 2x faster than ImageMagick's read +
// write, peak memory while opening at most the file + 1.1x the decoded layers, while
// writing at most the document + 1.2x the output.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor/dazo_editor.h"
#include "peak_memory.h"
#include "psd_bench_files.h"
#include "model/document.h"
#include "model/environment.h"
#include "psd/document_io.h"
#include "psd/layer_encoding.h"
#include "psd/packbits.h"

extern char** environ;

namespace kestro::psd {
namespace {



constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kLayers = 20;
constexpr int kTimedRuns = 3;

// Documents
// =========

PixelBuffer layer_pixels(int w, int h, int index, bool opaque, std::mt19937& random) {
  PixelBuffer pixels(w, h, opaque ? PixelFormat::rgb8() : PixelFormat::rgba8());
  const int channels = pixels.format().channels;
  std::uint8_t* out = pixels.mutable_bytes().data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = out + (std::size_t(y) * w + x) * channels;
      const std::uint8_t noise = static_cast<std::uint8_t>(random() & 7);
      p[0] = static_cast<std::uint8_t>((x * 255 / w + index * 11 + noise) & 255);
      p[1] = static_cast<std::uint8_t>((y * 255 / h + index * 5) & 255);
      p[2] = static_cast<std::uint8_t>(((x + y) / 16 + index) & 255);
      if (channels == 4) p[3] = static_cast<std::uint8_t>((x / 64 + y / 64) % 3 ? 255 : x * 255 / w);
    }
  }
  return pixels;
}

// A soft ellipse over the rectangle.
LayerMask ellipse_mask(Rect bounds) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  std::uint8_t* p = mask.pixels.mutable_bytes().data();
  const double cx = bounds.width / 2.0;
  const double cy = bounds.height / 2.0;
  for (int y = 0; y < bounds.height; ++y) {
    for (int x = 0; x < bounds.width; ++x) {
      const double dx = (x - cx) / cx;
      const double dy = (y - cy) / cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      *p++ = static_cast<std::uint8_t>(std::clamp((1.2 - d) * 400.0, 0.0, 255.0));
    }
  }
  return mask;
}

// An opaque background, then 19 layers of 1600 x 1200 with masks at staggered places;
// layers 8 to 13 sit in a group that has a mask of its own.
const Document& bench_document() {
  static const Document document = [] {
    Document d(kWidth, kHeight, PixelFormat::rgb8());
    std::mt19937 random(7);
    d.add_layer(Layer(d.allocate_layer_id(), "Background",
                      layer_pixels(kWidth, kHeight, 0, true, random)));
    Layer group(d.allocate_layer_id(), "Group", LayerKind::group);
    group.set_mask(ellipse_mask(Rect{500, 300, 3000, 2400}));
    for (int index = 1; index < kLayers; ++index) {
      const int w = 1600;
      const int h = 1200;
      const Rect bounds{(index * 173) % (kWidth - w), (index * 131) % (kHeight - h), w, h};
      Layer layer(d.allocate_layer_id(), "Layer " + std::to_string(index),
                  layer_pixels(w, h, index, false, random));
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
  }();
  return document;
}

// One stored plane back to bytes: raw, or PackBits behind its row table.
std::vector<std::uint8_t> plane_of(const EncodedChannel& channel, bool psb) {
  const std::size_t width = std::size_t(channel.width);
  const std::size_t height = std::size_t(channel.height);
  if (channel.compression == 0) return channel.data;
  std::vector<std::uint8_t> plane;
  plane.reserve(width * height);
  const std::size_t entry = psb ? 4 : 2;
  std::size_t at = height * entry;
  for (std::size_t y = 0; y < height; ++y) {
    std::size_t count = 0;
    for (std::size_t b = 0; b < entry; ++b) count = (count << 8) | channel.data[y * entry + b];
    const std::vector<std::uint8_t> row = decode_packbits_scanline(
        std::span<const std::uint8_t>(channel.data).subspan(at, count), width, nullptr);
    plane.insert(plane.end(), row.begin(), row.end());
    at += count;
  }
  return plane;
}

// The bench document with every layer channel stored as ZIP with prediction (compression
// 3), the way Photoshop stores 16-bit files, behind a blank composite.
std::vector<std::uint8_t> zip_predicted_file() {
  const Document& document = bench_document();
  const Rect canvas = Rect::from_size(kWidth, kHeight);
  std::vector<EncodedLayer> records;
  for (const Layer& layer : document.layers()) append_encoded_layers(layer, records, false, canvas);
  for (EncodedLayer& record : records) {
    for (EncodedChannel& channel : record.channels) {
      if (channel.width == 0 || channel.height == 0) continue;
      std::vector<std::uint8_t> plane = plane_of(channel, false);
      const std::size_t width = std::size_t(channel.width);
      for (std::size_t y = 0; y < std::size_t(channel.height); ++y) {
        for (std::size_t x = width - 1; x > 0; --x) {
          plane[y * width + x] = static_cast<std::uint8_t>(plane[y * width + x] - plane[y * width + x - 1]);
        }
      }
      bench::store_deflated(channel, plane, 3);
    }
  }
  return bench::layered_file_of(records, kWidth, kHeight);
}

struct BenchFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool psb = false;
};

const std::vector<BenchFile>& bench_files() {
  static const std::vector<BenchFile> files = [] {
    std::vector<BenchFile> list;
    list.push_back({"packbits.psd", DocumentIo::write_layered_rgb8(bench_document(), {false}), false});
    list.push_back({"zip-predicted.psd", zip_predicted_file(), false});
    list.push_back({"packbits.psb", DocumentIo::write_layered_rgb8(bench_document(), {true}), true});
    return list;
  }();
  return files;
}

// Measuring
// =========

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct PeerRun {
  double seconds = -1;  // wall time, or what the peer printed; negative when it failed
  double peak_mib = -1;
  std::string output;
};

// Runs argv with standard output captured; its wall time and peak resident memory. The
// peer runs under /usr/bin/time, whose small process is the one that starts it: a process
// started straight from this one would report this one's size as its own peak.
PeerRun run_peer(const std::vector<std::string>& command) {
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / ("dazo_peer_rss_" + std::to_string(getpid()));
  std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", report.string()};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  PeerRun run;
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return run;
  }
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, std::size_t(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double wall = seconds_since(start);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.seconds = wall;
    std::ifstream peak(report);
    long kib = -1;
    if (peak >> kib) run.peak_mib = kib / 1024.0;
  }
  std::filesystem::remove(report);
  return run;
}

// psd-tools, timed inside Python (start-up and imports excluded): either opening the file
// and decoding every pixel layer into an array, or opening it and saving it again.
PeerRun psd_tools(const std::filesystem::path& path, const std::filesystem::path* saved) {
  const std::string script =
      "import sys,time\n"
      "from psd_tools import PSDImage\n"
      "t=time.perf_counter()\n"
      "psd=PSDImage.open(sys.argv[1])\n"
      "if len(sys.argv)>2:\n"
      "  psd.save(sys.argv[2])\n"
      "else:\n"
      "  arrays=[l.numpy() for l in psd.descendants() if not l.is_group()]\n"
      "print(time.perf_counter()-t)\n";
  std::vector<std::string> args{"/usr/bin/python3", "-c", script, path.string()};
  if (saved != nullptr) args.push_back(saved->string());
  PeerRun run = run_peer(args);
  double seconds = -1;
  if (run.seconds >= 0 && std::sscanf(run.output.c_str(), "%lf", &seconds) == 1) {
    run.seconds = seconds;
  } else {
    run.seconds = -1;
  }
  return run;
}

PeerRun best_of(int runs, const std::function<PeerRun()>& once) {
  PeerRun best;
  for (int i = 0; i < runs; ++i) {
    PeerRun run = once();
    if (run.seconds < 0) return run;
    if (best.seconds < 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

double best_seconds(const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kTimedRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

Document open_with(std::span<const std::uint8_t> bytes, std::size_t workers) {
  ReadOptions options;
  options.workers = workers;
  return DocumentIo::read(bytes, options);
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

// Our open and our open + write back through the C interface.
struct Ours {
  double open_one = 0;
  double open_all = 0;
  double open_write = 0;
  double write = 0;
  double open_peak_mib = 0;
  double write_peak_mib = 0;
  double decoded_mib = 0;
  double output_mib = 0;
};

Ours measure_ours(const BenchFile& file) {
  Ours ours;
  const std::size_t all = std::size_t(hardware_worker_threads());
  ours.open_one = best_seconds([&] { benchmark::DoNotOptimize(open_with(file.bytes, 1)); });
  ours.open_all = best_seconds([&] { benchmark::DoNotOptimize(open_with(file.bytes, all)); });
  ours.open_write = best_seconds([&] {
    DazoEditor* editor = dazo_editor_open_psd(file.bytes.data(), file.bytes.size());
    std::size_t length = 0;
    std::uint8_t* out = dazo_editor_write_psd(editor, file.psb ? 1 : 0, &length);
    benchmark::DoNotOptimize(out);
    dazo_editor_free(out);
    dazo_editor_close(editor);
  });
  const Document document = open_with(file.bytes, all);
  ours.decoded_mib = decoded_layer_bytes(document.layers()) / 1048576.0;
  ours.open_peak_mib = peak_growth_mib([&] { benchmark::DoNotOptimize(open_with(file.bytes, all)); });

  DazoEditor* editor = dazo_editor_open_psd(file.bytes.data(), file.bytes.size());
  std::size_t length = 0;
  ours.write = best_seconds([&] {
    std::uint8_t* out = dazo_editor_write_psd(editor, file.psb ? 1 : 0, &length);
    benchmark::DoNotOptimize(out);
    dazo_editor_free(out);
  });
  ours.output_mib = length / 1048576.0;
  ours.write_peak_mib = peak_growth_mib([&] {
    std::size_t written = 0;
    dazo_editor_free(dazo_editor_write_psd(editor, file.psb ? 1 : 0, &written));
  });
  dazo_editor_close(editor);
  return ours;
}

double ratio(double theirs, double ours) { return theirs > 0 && ours > 0 ? theirs / ours : 0; }

void BM_PsdOpenSaveVsPeers(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dazo_open_save_bench";
  std::filesystem::create_directories(folder);
  double worst_open_vs_psd_tools = 1e30;
  double worst_open_vs_magick = 1e30;
  double worst_write_vs_magick = 1e30;
  for (auto _ : state) {
    std::printf("\n%-18s %8s %8s %8s %8s | %8s %8s %8s %8s %8s | %7s %7s %7s\n", "file (MiB)",
                "open 1w", "open all", "open+wr", "write", "pt open", "im read", "pt op+sv",
                "im rd+wr", "", "x pt", "x im", "wr x im");
    for (const BenchFile& file : bench_files()) {
      const std::filesystem::path path = folder / file.name;
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.bytes.data()),
                 static_cast<std::streamsize>(file.bytes.size()));
      const std::filesystem::path saved = folder / (std::string("saved-") + file.name);
      const std::filesystem::path magick_out = folder / "magick-out.psd";

      const Ours ours = measure_ours(file);
      const PeerRun pt_open = best_of(2, [&] { return psd_tools(path, nullptr); });
      const PeerRun pt_save = psd_tools(path, &saved);
      const PeerRun im_read =
          best_of(2, [&] { return run_peer({"/usr/bin/convert-im6.q16", path.string(), "null:"}); });
      const PeerRun im_write = best_of(
          2, [&] { return run_peer({"/usr/bin/convert-im6.q16", path.string(), magick_out.string()}); });

      const double x_pt = ratio(pt_open.seconds, ours.open_all);
      const double x_im = ratio(im_read.seconds, ours.open_all);
      const double wr_x_im = ratio(im_write.seconds, ours.open_write);
      worst_open_vs_psd_tools = std::min(worst_open_vs_psd_tools, x_pt);
      worst_open_vs_magick = std::min(worst_open_vs_magick, x_im);
      worst_write_vs_magick = std::min(worst_write_vs_magick, wr_x_im);
      char label[64];
      std::snprintf(label, sizeof label, "%s (%.0f)", file.name, file.bytes.size() / 1048576.0);
      std::printf("%-18s %8.3f %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f %8.3f %8s | %7.1f %7.1f %7.1f\n",
                  label, ours.open_one, ours.open_all, ours.open_write, ours.write, pt_open.seconds,
                  im_read.seconds, pt_save.seconds, im_write.seconds, "", x_pt, x_im, wr_x_im);
      std::printf("  peak MiB: ours open %.0f (limit 1.1 x %.0f decoded = %.0f; file %.0f),"
                  " ours write %.0f (limit 1.2 x %.0f output = %.0f);"
                  " psd-tools open %.0f, open+save %.0f; ImageMagick read %.0f, read+write %.0f\n",
                  ours.open_peak_mib, ours.decoded_mib, 1.1 * ours.decoded_mib,
                  file.bytes.size() / 1048576.0, ours.write_peak_mib, ours.output_mib,
                  1.2 * ours.output_mib, pt_open.peak_mib, pt_save.peak_mib, im_read.peak_mib,
                  im_write.peak_mib);
      std::filesystem::remove(path);
      std::filesystem::remove(saved);
      std::filesystem::remove(magick_out);
    }
    std::printf("times in seconds; x pt, x im: open on all workers against psd-tools' and "
                "ImageMagick's read; wr x im: open + write against ImageMagick's read + write. "
                "Load average at the end: ");
    double load[3] = {};
    if (getloadavg(load, 3) == 3) std::printf("%.2f %.2f %.2f\n", load[0], load[1], load[2]);
  }
  std::filesystem::remove_all(folder);
  state.counters["min_x_psd_tools"] = worst_open_vs_psd_tools;
  state.counters["min_x_magick"] = worst_open_vs_magick;
  state.counters["min_write_x_magick"] = worst_write_vs_magick;
}

BENCHMARK(BM_PsdOpenSaveVsPeers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestro::psd
