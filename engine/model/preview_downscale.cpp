// The 2 x 2 box reduction of pixel buffers.
#include "model/preview_downscale.h"

#include <algorithm>
#include <span>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestro {
namespace {

// Shrinks pixel buffers by repeated halving, each output pixel being the mean of a 2 x 2 block of
// source pixels. The level function feeds each halved buffer into the next pass. A pass gathers
// four source addresses per output pixel and hands them to the averaging routine for the sample
// depth. The size function rounds up the same way, so its answer matches the dimensions of a
// reduced buffer.
struct Taps {
  const std::uint8_t* pixels[4];  // the first bytes of the four source pixels
};

// 8-bit pixels; four channels are averaged weighted by alpha, so that transparent pixels do
// not bleed their colour into the result.
void halve_pixel_u8(const Taps& taps, std::size_t channels, std::uint8_t* out) {
  if (channels == 4) {
    std::uint32_t s = 0;
    for (const std::uint8_t* p : taps.pixels) s += p[3];
    for (std::size_t c = 0; c < 3; ++c) {
      std::uint32_t weighted = 0;
      std::uint32_t plain = 0;
      for (const std::uint8_t* p : taps.pixels) {
        weighted += std::uint32_t{p[3]} * p[c];
        plain += p[c];
      }
      // Adding s / 2 rounds to nearest: alphas 255, 0, 0, 0 with reds 200, 10, 10, 10 give (127 +
      // 51000) / 255 = 200. When all four alphas are zero, the plain mean avoids dividing by zero.
      out[c] = static_cast<std::uint8_t>(s > 0 ? (s / 2 + weighted) / s : (plain + 2) / 4);
    }
    out[3] = static_cast<std::uint8_t>((s + 2) / 4);
    return;
  }
  for (std::size_t c = 0; c < channels; ++c) {
    std::uint32_t sum = 0;
    for (const std::uint8_t* p : taps.pixels) sum += p[c];
    out[c] = static_cast<std::uint8_t>((sum + 2) / 4);
  }
}

// Deeper samples take the plain mean of their own type.
template <typename Sample>
void halve_pixel_typed(const Taps& taps, std::size_t channels, std::uint8_t* out) {
  for (std::size_t c = 0; c < channels; ++c) {
    double sum = 0.0;
    for (const std::uint8_t* p : taps.pixels) {
      Sample value{};
      // Copying the bytes avoids reading a Sample through a byte pointer that may not be aligned
      // for it.
      std::memcpy(&value, p + c * sizeof(Sample), sizeof(Sample));
      sum += double(value);
    }
    Sample mean{};
    // A double holds the sum of four 16-bit samples exactly, so the integer rounding is exact too:
    // 1, 2, 2, 2 give (7 + 2) / 4 = 2.
    if constexpr (std::is_integral_v<Sample>) {
      mean = static_cast<Sample>((static_cast<std::uint64_t>(sum) + 2) / 4);
    } else {
      mean = static_cast<Sample>(sum / 4.0);
    }
    std::memcpy(out + c * sizeof(Sample), &mean, sizeof(Sample));
  }
}

PixelBuffer box_halve_pixel_buffer(const PixelBuffer& source) {
  const int width = source.width();
  const int height = source.height();
  const PixelFormat format = source.format();
  const int out_width = std::max(1, width / 2 + width % 2);
  const int out_height = std::max(1, height / 2 + height % 2);
  PixelBuffer result(out_width, out_height, format);
  const std::size_t pixel_bytes = bytes_per_pixel(format);
  if (source.byte_size() == 0) return result;

  // The source may be in pieces and is read by row; the new result is one block, so a plain offset
  // reaches each pixel.
  const std::span<std::uint8_t> out = result.mutable_bytes();
  for (int j = 0; j < out_height; ++j) {
    const std::uint8_t* row0 = source.row(std::min(2 * j, height - 1)).data();
    const std::uint8_t* row1 = source.row(std::min(2 * j + 1, height - 1)).data();
    for (int i = 0; i < out_width; ++i) {
      // Clamping repeats the last column of an odd width: at width 5, i = 2 takes columns 4 and 4.
      const std::size_t col0 = std::size_t(std::min(2 * i, width - 1)) * pixel_bytes;
      const std::size_t col1 = std::size_t(std::min(2 * i + 1, width - 1)) * pixel_bytes;
      const Taps taps{{row0 + col0, row0 + col1, row1 + col0, row1 + col1}};
      std::uint8_t* target = out.data() + (std::size_t(j) * std::size_t(out_width) + std::size_t(i)) * pixel_bytes;
      switch (format.depth) {
        case BitDepth::u8:
          halve_pixel_u8(taps, format.channels, target);
          break;
        case BitDepth::u16:
          halve_pixel_typed<std::uint16_t>(taps, format.channels, target);
          break;
        case BitDepth::f32:
          halve_pixel_typed<float>(taps, format.channels, target);
          break;
      }
    }
  }
  return result;
}

}  // namespace

int preview_scaled_dimension(int size, int level) {
  if (size < 2 || level < 1) return size;
  // Size 5 goes 3, 2, 1 over three levels.
  for (int i = 0; i < level && size > 1; ++i) size = size / 2 + size % 2;  // no overflow
  return size;
}

PixelBuffer downscale_pixel_buffer_by_level(const PixelBuffer& pixels, int level) {
  if (level < 1 || pixels.empty()) return pixels;
  PixelBuffer reduced = box_halve_pixel_buffer(pixels);
  // A 1 x 1 buffer halves to itself, so the remaining levels can be skipped.
  for (int i = 1; i < level && (reduced.width() > 1 || reduced.height() > 1); ++i) {
    reduced = box_halve_pixel_buffer(reduced);
  }
  return reduced;
}

}  // namespace kestro
