// Bilinear and nearest-neighbour resampling of pixel buffers.
#include "tools/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "color/clamp.h"
#include "model/pixel_format.h"

namespace kestro {

namespace {

// Where target column or row `i` of `target` samples a source of `source` pixels: the
// two neighbours and the weight of the second, centres aligned and clamped to the edges.
struct Sample {
  int first = 0;
  int second = 0;
  double weight = 0.0;
};

std::vector<Sample> samples(int source, int target) {
  std::vector<Sample> out(static_cast<std::size_t>(target));
  for (int i = 0; i < target; ++i) {
    const double position = static_cast<double>(source) * (i + 0.5) / target - 0.5;
    const int first = std::clamp(static_cast<int>(std::floor(position)), 0, source - 1);
    const double weight = std::clamp(position - first, 0.0, 1.0);
    out[static_cast<std::size_t>(i)] = {first, std::min(first + 1, source - 1), weight};
  }
  return out;
}

void bilinear(const PixelBuffer& source, PixelBuffer& target) {
  const int channels = source.format().channels;
  const std::vector<Sample> columns = samples(source.width(), target.width());
  const std::vector<Sample> rows = samples(source.height(), target.height());
  const std::uint8_t* src = source.const_bytes().data();
  const auto stride = static_cast<std::size_t>(source.stride_bytes());
  std::uint8_t* out = target.data().data();
  for (const Sample& row : rows) {
    const std::uint8_t* top = src + static_cast<std::size_t>(row.first) * stride;
    const std::uint8_t* bottom = src + static_cast<std::size_t>(row.second) * stride;
    for (const Sample& column : columns) {
      const std::size_t left = static_cast<std::size_t>(column.first) * channels;
      const std::size_t right = static_cast<std::size_t>(column.second) * channels;
      const double fx = column.weight;
      const double fy = row.weight;
      for (int c = 0; c < channels; ++c) {
        const double v = (bottom[left + c] * (1.0 - fx) + bottom[right + c] * fx) * fy +
                         (top[left + c] * (1.0 - fx) + top[right + c] * fx) * (1.0 - fy);
        *out++ = clamp_byte(static_cast<float>(v));
      }
    }
  }
}

void nearest(const PixelBuffer& source, PixelBuffer& target) {
  const std::size_t pixel_bytes = bytes_per_pixel(source.format());
  const std::uint8_t* src = source.const_bytes().data();
  const auto stride = static_cast<std::size_t>(source.stride_bytes());
  std::uint8_t* out = target.data().data();
  const std::int64_t sw = source.width();
  const std::int64_t sh = source.height();
  for (std::int64_t i = 0; i < target.height(); ++i) {
    const std::int64_t row = std::min(i * sh / target.height(), sh - 1);
    for (std::int64_t j = 0; j < target.width(); ++j) {
      const std::int64_t column = std::min(j * sw / target.width(), sw - 1);
      std::memcpy(out,
                  src + static_cast<std::size_t>(row) * stride +
                      static_cast<std::size_t>(column) * pixel_bytes,
                  pixel_bytes);
      out += pixel_bytes;
    }
  }
}

}  // namespace

PixelBuffer scale_pixels_resampled(const PixelBuffer& source, int width, int height) {
  PixelBuffer target(width, height, source.format());
  if (width == 0 || height == 0 || source.empty()) return target;
  if (source.format().depth == BitDepth::u8) {
    bilinear(source, target);
  } else {
    nearest(source, target);
  }
  return target;
}

}  // namespace kestro
