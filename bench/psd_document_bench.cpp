// Benchmarks of opening and writing a 4000 x 3000, 20-layer PSD stored with PackBits and with
// ZIP channels, measured in the same run as psd-tools opening the same files and reading
// every layer's pixels. Target: at least 5 times faster than psd-tools.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "psd/document/document_io.h"
#include "psd/document/layer_encoding.h"
#include "psd_bench_files.h"

namespace kestro::psd {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kLayers = 20;

// A full-canvas opaque background and 19 partly transparent layers of 1200 x 900 with
// smooth colour and some noise, so that both compressions have work to do.
const Document& bench_document() {
  static const Document document = [] {
    Document d(kWidth, kHeight, PixelFormat::rgb8());
    std::mt19937 random(7);
    for (int index = 0; index < kLayers; ++index) {
      const bool background = index == 0;
      const int w = background ? kWidth : 1200;
      const int h = background ? kHeight : 900;
      PixelBuffer pixels(w, h, background ? PixelFormat::rgb8() : PixelFormat::rgba8());
      const int channels = pixels.format().channels;
      std::uint8_t* out = pixels.mutable_bytes().data();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          std::uint8_t* p = out + (std::size_t(y) * w + x) * channels;
          const std::uint8_t noise = static_cast<std::uint8_t>(random() & 7);
          p[0] = static_cast<std::uint8_t>((x * 255 / w + index * 11 + noise) & 255);
          p[1] = static_cast<std::uint8_t>((y * 255 / h + index * 5) & 255);
          p[2] = static_cast<std::uint8_t>(((x + y) / 16 + index) & 255);
          if (channels == 4) p[3] = static_cast<std::uint8_t>((x / 4 + y / 4) % 2 ? 255 : x * 255 / w);
        }
      }
      Layer layer(d.allocate_layer_id(), "Layer " + std::to_string(index), std::move(pixels));
      if (!background) layer.set_bounds(Rect{(index * 173) % (kWidth - w), (index * 131) % (kHeight - h), w, h});
      d.add_layer(std::move(layer));
    }
    return d;
  }();
  return document;
}

const std::vector<std::uint8_t>& packbits_file() {
  static const std::vector<std::uint8_t> bytes = DocumentIo::write_layered_rgb8(bench_document(), {});
  return bytes;
}

// The same layers with every channel stored as ZIP (compression 2), as Photoshop writes
// 16-bit files and some writers 8-bit ones.
const std::vector<std::uint8_t>& zip_file() {
  static const std::vector<std::uint8_t> bytes = [] {
    const Document& document = bench_document();
    const Rect canvas = Rect::from_size(kWidth, kHeight);
    std::vector<EncodedLayer> records;
    for (const Layer& layer : document.layers()) append_encoded_layers(layer, records, false, canvas);
    for (EncodedLayer& record : records) {
      const PixelBuffer& pixels = record.layer->pixels();
      const std::size_t count = std::size_t(pixels.width()) * pixels.height();
      for (std::size_t c = 0; c < record.channels.size(); ++c) {
        EncodedChannel& channel = record.channels[c];
        const std::size_t source = channel.id == 0xFFFF ? 3 : c;
        std::vector<std::uint8_t> plane(count, 255);
        for (std::size_t i = 0; source < pixels.format().channels && i < count; ++i) {
          plane[i] = pixels.data()[i * pixels.format().channels + source];
        }
        bench::store_deflated(channel, plane, 2);
      }
    }
    return bench::layered_file_of(records, kWidth, kHeight);
  }();
  return bytes;
}

std::filesystem::path saved(const std::vector<std::uint8_t>& bytes, const char* name) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Seconds psd-tools takes to open the file and read every layer's pixels, measured inside
// its own process; negative when Debian's python3-psd-tools is missing.
double psd_tools_seconds(const std::filesystem::path& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import time,sys\n"
      "from psd_tools import PSDImage\n"
      "t=time.perf_counter()\n"
      "psd=PSDImage.open(sys.argv[1])\n"
      "[l.numpy() for l in psd.descendants()]\n"
      "print(time.perf_counter()-t)\" " +
      path.string() + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  return read && status == 0 ? std::atof(line) : -1;
}

void open(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(DocumentIo::read(bytes, {}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_OpenPackBitsPsd(benchmark::State& state) { open(state, packbits_file()); }
void BM_OpenZipPsd(benchmark::State& state) { open(state, zip_file()); }

void BM_WriteLayeredPsd(benchmark::State& state) {
  const Document& document = bench_document();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DocumentIo::write_layered_rgb8(document, {}));
  }
}

// Our open against psd-tools' on the same file, in one run; the counter is how many times
// faster we are (target: 5 or more).
void open_against_psd_tools(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                            const char* name) {
  const std::filesystem::path path = saved(bytes, name);
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(DocumentIo::read(bytes, {}));
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ours);
  }
  const double theirs = psd_tools_seconds(path);
  std::filesystem::remove(path);
  state.counters["ours_s"] = ours;
  state.counters["psd_tools_s"] = theirs;
  state.counters["times_faster"] = theirs > 0 ? theirs / ours : 0;
  std::printf("%s: ours %.3f s, psd-tools %.3f s, ratio %.1f\n", name, ours, theirs,
              theirs > 0 ? theirs / ours : 0.0);
}

void BM_OpenVsPsdToolsPackBits(benchmark::State& state) {
  open_against_psd_tools(state, packbits_file(), "dazo_bench_packbits.psd");
}
void BM_OpenVsPsdToolsZip(benchmark::State& state) {
  open_against_psd_tools(state, zip_file(), "dazo_bench_zip.psd");
}

BENCHMARK(BM_OpenPackBitsPsd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenZipPsd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLayeredPsd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsPsdToolsPackBits)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsPsdToolsZip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro::psd
