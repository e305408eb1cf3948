// Benchmarks of the PSD codec foundation: decoding an 8000 x 8000 channel plane stored as
// PackBits or ZIP with prediction at 8 and 16 bits (megabytes of stored samples per second,
// with the peak resident memory the process reached), and the conversion of a CMYK
// composite to RGB through an embedded profile with 1 and 8 workers.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/pixel_buffer.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/channel_data.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/packbits.h"
#include "psd/codec/sections.h"

namespace kestro::psd {
namespace {

constexpr int kSide = 8000;

// A plane with smooth areas, edges and noise, as big-endian samples of `depth` bits.
std::vector<std::uint8_t> sample_plane(int depth) {
  const std::size_t bytes = depth / 8;
  std::vector<std::uint8_t> plane(std::size_t(kSide) * kSide * bytes);
  std::uint32_t noise = 12345;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // Squares of 500 samples alternate between a flat 40000 and a ramp. The ramp passes 65535
      // near the right edge and wraps in the casts below: x 7999, y 7000 gives 70992, stored as
      // 5456.
      std::uint32_t value = ((x / 500 + y / 500) % 2 == 0) ? 40000u : std::uint32_t(x * 8 + y);
      // Every other band of 1000 rows gets noise of 0 to 63. At 8 bits only the high byte is kept,
      // so flat squares stay at 156 even there (40000 to 40063 share that byte), and the noise
      // only roughens the steps of the ramp.
      if ((y / 1000) % 2 == 1) {
        value += noise >> 26;
      }
      std::uint8_t* sample = plane.data() + (std::size_t(y) * kSide + std::size_t(x)) * bytes;
      if (depth == 16) {
        sample[0] = static_cast<std::uint8_t>(value >> 8);
        sample[1] = static_cast<std::uint8_t>(value);
      } else {
        sample[0] = static_cast<std::uint8_t>(value >> 8);
      }
    }
  }
  return plane;
}

// Packs each row on its own and puts the table of packed row sizes ahead of all the rows, hence
// the two writers.
std::vector<std::uint8_t> packbits_channel(const std::vector<std::uint8_t>& plane, int depth) {
  const std::size_t row = std::size_t(kSide) * (depth / 8);
  BigEndianWriter counts;
  BigEndianWriter rows;
  for (int y = 0; y < kSide; ++y) {
    const std::vector<std::uint8_t> packed =
        encode_packbits_row(std::span<const std::uint8_t>(plane).subspan(std::size_t(y) * row, row));
    // Sixteen bits are enough: a 16-bit row is 16000 bytes, and PackBits adds at most about one
    // byte per 128.
    counts.write_u16(static_cast<std::uint16_t>(packed.size()));
    rows.write_bytes(packed);
  }
  counts.write_bytes(rows.bytes());
  return std::move(counts.bytes());
}

// Takes the plane by value because the differences overwrite it. The first sample of each row
// stays as it is, so every row can be restored without the one above.
std::vector<std::uint8_t> predicted_zip_channel(std::vector<std::uint8_t> plane, int depth) {
  const std::size_t row = std::size_t(kSide) * (depth / 8);
  for (int y = 0; y < kSide; ++y) {
    std::uint8_t* r = plane.data() + std::size_t(y) * row;
    if (depth == 16) {
      // Runs from right to left so that the left neighbour still holds its original value. The
      // difference is between whole big-endian samples, not bytes, and wraps at 65536: 0x00FF
      // followed by 0x0100 stores 0x0001.
      for (std::size_t x = kSide - 1; x >= 1; --x) {
        const auto v = static_cast<std::uint16_t>((r[2 * x] << 8 | r[2 * x + 1]) - (r[2 * x - 2] << 8 | r[2 * x - 1]));
        r[2 * x] = static_cast<std::uint8_t>(v >> 8);
        r[2 * x + 1] = static_cast<std::uint8_t>(v);
      }
    } else {
      // The same order for single bytes, wrapping at 256: 250 followed by 4 stores 10.
      for (std::size_t x = row - 1; x >= 1; --x) {
        r[x] = static_cast<std::uint8_t>(r[x] - r[x - 1]);
      }
    }
  }
  uLongf size = compressBound(plane.size());
  std::vector<std::uint8_t> out(size);
  compress2(out.data(), &size, plane.data(), plane.size(), 6);
  out.resize(size);
  return out;
}

// Linux reports ru_maxrss in KiB. It is a high-water mark for the whole process and never falls,
// so a figure also covers the test data and any benchmark that ran earlier in the same process.
double peak_resident_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Builds and encodes the plane before the timed loop, so only decoding is measured. Compression 1
// selects PackBits; any other value is stored as ZIP with prediction, so callers pass 3 for it.
void decode_plane(benchmark::State& state, std::uint16_t compression, int depth) {
  const std::vector<std::uint8_t> plane = sample_plane(depth);
  const std::vector<std::uint8_t> stored =
      compression == 1 ? packbits_channel(plane, depth) : predicted_zip_channel(plane, depth);
  ChannelDecodeInfo info{static_cast<std::uint16_t>(depth), true, stored.size()};
  for (auto _ : state) {
    // Reading moves the reader forward, so each iteration needs a new one at the start of the
    // data.
    BigEndianReader reader(stored);
    std::vector<std::uint8_t> decoded = read_channel_data(reader, compression, kSide, kSide, false, info, nullptr);
    benchmark::DoNotOptimize(decoded.data());
  }
  // Counts decoded bytes, not stored ones, so that rates compare across compressions: 128 MB per
  // iteration at 16 bits.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(plane.size()));
  state.counters["plane_MB"] = static_cast<double>(plane.size()) / 1e6;
  state.counters["stored_MB"] = static_cast<double>(stored.size()) / 1e6;
  state.counters["peak_rss_MB"] = peak_resident_megabytes();
}

void BM_DecodePlane8000_PackBits8(benchmark::State& state) { decode_plane(state, 1, 8); }
void BM_DecodePlane8000_PackBits16(benchmark::State& state) { decode_plane(state, 1, 16); }
void BM_DecodePlane8000_ZipPredicted8(benchmark::State& state) { decode_plane(state, 3, 8); }
void BM_DecodePlane8000_ZipPredicted16(benchmark::State& state) { decode_plane(state, 3, 16); }
BENCHMARK(BM_DecodePlane8000_PackBits8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlane8000_PackBits16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlane8000_ZipPredicted8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlane8000_ZipPredicted16)->Unit(benchmark::kMillisecond);

// The CMYK profile embedded in a corpus file.
std::vector<std::uint8_t> cmyk_profile() {
  std::ifstream in(std::string(DAZO_CORPUS_DIR) + "/psd-tools/colormodes/4x4_8bit_cmyk.psd", std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  BigEndianReader reader(file);
  // Skips the fixed-size file header; the length-prefixed sections follow it.
  reader.skip(26);
  skip_length_block(reader, "color mode data");
  // 1039 is the resource id of the ICC profile.
  return find_image_resource_payload(read_length_block(reader, "image resources"), 1039).value();
}

void BM_CmykCompositeToRgb(benchmark::State& state) {
  const auto transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
  const int side = 4096;
  const std::size_t pixels = std::size_t(side) * side;
  std::vector<std::vector<std::uint8_t>> planes(4, std::vector<std::uint8_t>(pixels));
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t i = 0; i < pixels; ++i) {
      // With 4096 pixels to a row, i >> 12 is the row number. The first term repeats in each row,
      // and the second shifts plane p by 3 - p per row: in plane 0, row 1 starts at 3. The last
      // plane gets no shift, so its rows are all alike.
      planes[p][i] = static_cast<std::uint8_t>((i * (p + 1) + (i >> 12) * (3 - p)) & 0xFF);
    }
  }
  // Allocated once and overwritten by each iteration, which keeps allocation out of the timing.
  PixelBuffer target(side, side, PixelFormat::rgb8());
  for (auto _ : state) {
    convert_cmyk_planes_to_rgb_with_workers(target, planes[0].data(), planes[1].data(), planes[2].data(),
                                            planes[3].data(), pixels, &*transform,
                                            static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(target.data().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(pixels));
}
// The argument is the number of workers. Wall-clock time is used because the CPU time of the
// benchmark's own thread would leave out work done on other threads.
BENCHMARK(BM_CmykCompositeToRgb)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestro::psd
