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
  std::uint8_t* out = target.data().data();
  for (const Sample& row : rows) {
    const std::uint8_t* top = source.row(row.first).data();
    const std::uint8_t* bottom = source.row(row.second).data();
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

// The source pixels one target column or row is made of, with their weights.
struct Taps {
  int first = 0;
  std::vector<double> weights;
};

// A side of `source` pixels shrunk to `target` by the factor f = source / target: the
// bilinear kernel widened by f, a triangle that weighs the source pixel j by
// max(0, 1 - |j - c| / f) around the target centre c = (i + 0.5) f - 0.5, normalised over the
// pixels the side has (near an edge the kernel weighs what lies inside, so the edge pixels
// are not counted twice).
std::vector<Taps> widened_taps(int source, int target) {
  std::vector<Taps> out(static_cast<std::size_t>(target));
  const double f = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double centre = static_cast<double>(source) * (i + 0.5) / target - 0.5;
    const int from = std::max(static_cast<int>(std::ceil(centre - f)), 0);
    const int to = std::min(static_cast<int>(std::floor(centre + f)), source - 1);
    Taps& taps = out[static_cast<std::size_t>(i)];
    taps.first = from;
    double total = 0.0;
    for (int j = from; j <= to; ++j) {
      const double weight = std::max(0.0, 1.0 - std::fabs(j - centre) / f);
      taps.weights.push_back(weight);
      total += weight;
    }
    for (double& weight : taps.weights) weight /= total;
  }
  return out;
}

// The bilinear samples of a side as taps.
std::vector<Taps> bilinear_taps(int source, int target) {
  std::vector<Taps> out;
  out.reserve(static_cast<std::size_t>(target));
  for (const Sample& sample : samples(source, target)) {
    if (sample.second == sample.first) {
      out.push_back({sample.first, {1.0}});
    } else {
      out.push_back({sample.first, {1.0 - sample.weight, sample.weight}});
    }
  }
  return out;
}

std::vector<Taps> side_taps(int source, int target) {
  // Beyond 2x a bilinear sample would skip source pixels.
  return std::int64_t{source} > 2 * std::int64_t{target} ? widened_taps(source, target)
                                                          : bilinear_taps(source, target);
}

// The work of a side's taps: how many source values they weigh in all.
std::int64_t tap_count(const std::vector<Taps>& taps) {
  std::int64_t count = 0;
  for (const Taps& t : taps) count += static_cast<std::int64_t>(t.weights.size());
  return count;
}

// Rows first, one target row at a time: the source rows of its taps are summed into one row
// of doubles, whose columns then give the target's. Cheapest when the rows shrink.
void separable_rows_first(const PixelBuffer& source, PixelBuffer& target,
                          const std::vector<Taps>& columns, const std::vector<Taps>& rows) {
  const int channels = source.format().channels;
  const std::size_t row_values = static_cast<std::size_t>(source.width()) * channels;
  std::vector<double> summed(row_values);
  std::uint8_t* out = target.data().data();
  for (const Taps& row : rows) {
    std::fill(summed.begin(), summed.end(), 0.0);
    for (std::size_t k = 0; k < row.weights.size(); ++k) {
      const double weight = row.weights[k];
      const std::uint8_t* in = source.row(row.first + static_cast<int>(k)).data();
      for (std::size_t i = 0; i < row_values; ++i) summed[i] += weight * in[i];
    }
    for (const Taps& column : columns) {
      for (int c = 0; c < channels; ++c) {
        double v = 0.0;
        const double* at = summed.data() + static_cast<std::size_t>(column.first) * channels + c;
        for (std::size_t k = 0; k < column.weights.size(); ++k) v += column.weights[k] * at[k * channels];
        *out++ = clamp_byte(static_cast<float>(v));
      }
    }
  }
}

// Columns first: each source row is summed across the column taps once, into a row of the
// target's width, and kept while target rows still need it; each target row then sums the
// kept rows of its taps. Cheapest when the columns shrink and the rows do not (a wide strip
// turned tall would otherwise sum every wide source row again for every target row).
void separable_columns_first(const PixelBuffer& source, PixelBuffer& target,
                             const std::vector<Taps>& columns, const std::vector<Taps>& rows) {
  const int channels = source.format().channels;
  const std::size_t out_values = static_cast<std::size_t>(target.width()) * channels;
  std::size_t window = 1;
  for (const Taps& row : rows) window = std::max(window, row.weights.size());
  // The taps of a target row cover consecutive source rows, and later target rows start no
  // higher, so a ring as deep as the widest taps holds every row still needed.
  std::vector<std::vector<double>> kept(window, std::vector<double>(out_values));
  std::vector<int> held(window, -1);
  const auto across = [&](int y) -> const double* {
    const std::size_t slot = static_cast<std::size_t>(y) % window;
    std::vector<double>& values = kept[slot];
    if (held[slot] != y) {
      const std::uint8_t* in = source.row(y).data();
      double* at = values.data();
      for (const Taps& column : columns) {
        const std::uint8_t* from = in + static_cast<std::size_t>(column.first) * channels;
        for (int c = 0; c < channels; ++c) {
          double v = 0.0;
          for (std::size_t k = 0; k < column.weights.size(); ++k) {
            v += column.weights[k] * from[k * channels + c];
          }
          *at++ = v;
        }
      }
      held[slot] = y;
    }
    return values.data();
  };
  std::vector<const double*> sources;
  std::uint8_t* out = target.data().data();
  for (const Taps& row : rows) {
    sources.clear();
    for (std::size_t k = 0; k < row.weights.size(); ++k) {
      sources.push_back(across(row.first + static_cast<int>(k)));
    }
    for (std::size_t i = 0; i < out_values; ++i) {
      double v = 0.0;
      for (std::size_t k = 0; k < sources.size(); ++k) v += row.weights[k] * sources[k][i];
      *out++ = clamp_byte(static_cast<float>(v));
    }
  }
}

// Separable resampling in the cheaper order of the two.
void separable(const PixelBuffer& source, PixelBuffer& target) {
  const std::vector<Taps> columns = side_taps(source.width(), target.width());
  const std::vector<Taps> rows = side_taps(source.height(), target.height());
  const std::int64_t column_taps = tap_count(columns);
  const std::int64_t row_taps = tap_count(rows);
  const std::int64_t rows_first =
      row_taps * source.width() + std::int64_t{target.height()} * column_taps;
  const std::int64_t columns_first =
      std::int64_t{source.height()} * column_taps + row_taps * target.width();
  if (columns_first < rows_first) {
    separable_columns_first(source, target, columns, rows);
  } else {
    separable_rows_first(source, target, columns, rows);
  }
}

void nearest(const PixelBuffer& source, PixelBuffer& target) {
  const std::size_t pixel_bytes = bytes_per_pixel(source.format());
  std::uint8_t* out = target.data().data();
  const std::int64_t sw = source.width();
  const std::int64_t sh = source.height();
  for (std::int64_t i = 0; i < target.height(); ++i) {
    const std::int64_t row = std::min(i * sh / target.height(), sh - 1);
    for (std::int64_t j = 0; j < target.width(); ++j) {
      const std::int64_t column = std::min(j * sw / target.width(), sw - 1);
      std::memcpy(out, source.row(static_cast<int>(row)).data() + static_cast<std::size_t>(column) * pixel_bytes,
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

PixelBuffer scale_pixels_prefiltered(const PixelBuffer& source, int width, int height) {
  const bool shrinks_past_half = std::int64_t{source.width()} > 2 * std::int64_t{width} ||
                                 std::int64_t{source.height()} > 2 * std::int64_t{height};
  if (source.format().depth != BitDepth::u8 || !shrinks_past_half) {
    return scale_pixels_resampled(source, width, height);
  }
  PixelBuffer target(width, height, source.format());
  if (width == 0 || height == 0 || source.empty()) return target;
  separable(source, target);
  return target;
}

}  // namespace kestro
