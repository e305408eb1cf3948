// Clouds and Color Halftone.
#include "filters/pattern_kernels.h"

#include <algorithm>
#include <cmath>

namespace kestro {
namespace {

// Two pattern generators that work pixel by pixel and share no state between pixels. For clouds,
// the painting method clamps its settings, asks for a noise value at each position and mixes two
// colours by it; that value is a sum of octaves, each interpolated between hashed lattice points.
// For halftone, the entry method first turns the contrast into a table of 256 dot levels, then the
// screen method looks up each channel value there and draws its part of the dot. The screen reads
// the snapshot and writes the target at the same offsets.
std::uint8_t round_byte(double value) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255)); }

// A lattice value of 0..1 from a 32-bit hash.
double lattice(std::int64_t i, std::int64_t j, std::uint32_t octave_hash) {
  // Unsigned arithmetic wraps, so any lattice coordinate, negative ones included, gives a defined
  // hash. The multipliers differ so that (i, j) and (j, i) do not hash alike.
  std::uint32_t v = (static_cast<std::uint32_t>(i + 16384) * 374761393u) ^
                    (static_cast<std::uint32_t>(j + 8192) * 668265263u) ^ octave_hash;
  v ^= v >> 13;
  v *= 1274126177u;
  // Folds the upper half onto the lower half, giving 0..65535, so the quotient can reach both 0
  // and 1.
  return static_cast<double>((v & 0xFFFFu) ^ (v >> 16)) / 65535.0;
}

}  // namespace

double clouds_value(int x, int y, int scale, int octaves, double contrast_factor, std::uint32_t seed) {
  double sum = 0.0;
  double norm = 0.0;
  double frequency = 1.0;
  double weight = 1.0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave needs its own hash: at pixel (0, 0) all octaves read lattice point (0, 0) and
    // would otherwise add the same value.
    const std::uint32_t octave_hash = (seed + 101u * static_cast<std::uint32_t>(o)) * 2246822519u;
    const double fx_position = x * frequency / scale;
    const double fy_position = y * frequency / scale;
    const double ix = std::floor(fx_position);
    const double iy = std::floor(fy_position);
    const double fx = std::clamp(fx_position - ix, 0.0, 1.0);
    const double fy = std::clamp(fy_position - iy, 0.0, 1.0);
    // Smoothstep has slope 0 at both ends, so the noise shows no creases along lattice lines. A
    // fraction of 0.25 becomes 2.5 * 0.0625 = 0.15625.
    const double sx = (3 - 2 * fx) * fx * fx;
    const double sy = (3 - 2 * fy) * fy * fy;
    const auto i = static_cast<std::int64_t>(ix);
    const auto j = static_cast<std::int64_t>(iy);
    // Neighbouring cells share their corner values, which keeps the noise continuous from one cell
    // to the next.
    const double value = (1 - sy) * ((1 - sx) * lattice(i, j, octave_hash) + sx * lattice(i + 1, j, octave_hash)) +
                         sy * ((1 - sx) * lattice(i, j + 1, octave_hash) + sx * lattice(i + 1, j + 1, octave_hash));
    sum += value * weight;
    norm += weight;
    // Each octave halves the lattice spacing and the weight: with scale 96 the cells are 96, 48,
    // 24 pixels wide and count 1, 0.5, 0.25.
    frequency *= 2;
    weight *= 0.5;
  }
  // Dividing by the summed weights brings the result back to 0..1 for any octave count; the lower
  // bound avoids 0 / 0 when there are no octaves. A mean of 0.7 with factor 1.5 becomes 0.8.
  return std::clamp((sum / std::max(norm, 0.0001) - 0.5) * contrast_factor + 0.5, 0.0, 1.0);
}

void apply_clouds_to_pixels(PixelBuffer& target, RgbColor foreground, RgbColor background, int scale, int detail,
                            int contrast, int seed, const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::clouds;
  const int s = std::clamp(scale, 12, 512);
  const int n = std::clamp(detail, 1, 8);
  const double c = 1 + std::clamp(contrast, 0, 100) / 65.0;
  const int width = target.width();
  const int height = target.height();
  const std::size_t channels = target.format().channels;
  const double fg[3] = {static_cast<double>(foreground.r), static_cast<double>(foreground.g), static_cast<double>(foreground.b)};
  const double bg[3] = {static_cast<double>(background.r), static_cast<double>(background.g), static_cast<double>(background.b)};
  std::uint8_t* out = width > 0 && height > 0 ? target.data().data() : nullptr;
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    // The pointer runs on from row to row, so this relies on rows stored without padding.
    for (int x = 0; x < width; ++x, out += channels) {
      const double t = clouds_value(x, y, s, n, c, static_cast<std::uint32_t>(seed));
      for (int k = 0; k < 3; ++k) out[k] = round_byte(bg[k] * (1 - t) + fg[k] * t);
      if (channels >= 4) out[3] = 255;
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

// Offsets into both buffers use the target's channel count and the snapshot's width, so the two
// must agree in size and format. The cell size must be above 0 because it is the divisor in wrap.
void color_halftone_screen(PixelBuffer& target, const PixelBuffer& snapshot, int cell_size, int intensity,
                           const std::array<double, 256>& level, const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::halftone;
  constexpr double kCos15 = 0.9659258262890683;
  constexpr double kSin15 = 0.25881904510252074;
  const double s = cell_size;
  const int width = snapshot.width();
  const int height = snapshot.height();
  const std::size_t channels = target.format().channels;
  const std::uint8_t* in = snapshot.data().data();
  std::uint8_t* out = width > 0 && height > 0 ? target.data().data() : nullptr;
  const auto wrap = [s](double value) {
    // fmod keeps the sign of its input, so a negative remainder is moved up by one cell before
    // centring. The result is the offset from the cell's centre: with s = 10, -3 gives 7 and then
    // 2, while 12 gives 2 and then -3.
    const double r = std::fmod(value, s);
    return (r < 0 ? r + s : r) - s / 2;
  };
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * channels;
      const double px = x;
      const double py = y;
      // The cosine of 75 degrees is the sine of 15 and the reverse, so two constants serve both
      // rotated channels.
      const double u[3] = {wrap(px * kCos15 + py * kSin15), wrap(px * kSin15 + py * kCos15), wrap(px)};
      const double v[3] = {wrap(-px * kSin15 + py * kCos15), wrap(-px * kCos15 + py * kSin15), wrap(py)};
      for (int c = 0; c < 3; ++c) {
        const int q = in[i + static_cast<std::size_t>(c)];
        // The square root makes the dot's area, not its radius, follow the level: for s = 10,
        // level 1 gives radius 4.8 and level 0.25 gives 2.4.
        const double dot = std::sqrt(level[static_cast<std::size_t>(q)]) * s * 0.48;
        // Coverage is 1 or more inside the radius and falls to 0 one pixel beyond it, which
        // softens the dot's edge.
        const double coverage = dot - std::sqrt(u[c] * u[c] + v[c] * v[c]) + 1;
        const int ink = coverage < 0 ? 255 : round_byte((1 - std::min(1.0, coverage)) * 255);
        out[i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::min(255, ((100 - intensity) * q + intensity * ink + 50) / 100));
      }
      if (channels >= 4) out[i + 3] = in[i + 3];
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

void apply_color_halftone_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int cell_size, int intensity,
                                    int contrast, const FilterProgress* progress) {
  const double k = 1 + std::clamp(contrast, 0, 100) / 50.0;
  std::array<double, 256> level{};
  // Black maps to 1 and white to 0 at every contrast, as k is at least 1. With contrast 50, k is 2
  // and q = 100 gives about 0.716.
  for (int q = 0; q < 256; ++q) level[static_cast<std::size_t>(q)] = std::clamp((0.5 - q / 255.0) * k + 0.5, 0.0, 1.0);
  color_halftone_screen(target, snapshot, std::clamp(cell_size, 4, 127), std::clamp(intensity, 0, 100), level, progress);
}

}  // namespace kestro
