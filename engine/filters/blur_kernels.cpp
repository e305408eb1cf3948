// The 5 x 5 binomial blur, the separable box and tent blur (a ring of weighted row sums, or
// exact running sums for large box radii), the radial blur and the motion blur wrappers.
#include "filters/blur_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/kernel_toolkit.h"
#include "filters/motion_blur.h"
#include "filters/pixel_accumulator.h"

namespace kestro {
namespace {

// Blurs 8-bit buffers with colour weighted by alpha, repeating edge pixels beyond the border.
// apply_separable_tent_blur picks between two routes: separable_direct weights every tap and suits
// small radii and tents, while box_blur_running slides a window whose cost per pixel does not grow
// with the radius. The binomial blur gathers its 5 x 5 window directly, and the motion and radial
// entry points prepare their arguments and leave the rendering to other modules. Source and target
// should be separate buffers wherever both are passed and read.
constexpr FilterProgressStage kStage = FilterProgressStage::convolution;

std::uint8_t round_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
}

// Direct path: 2r + 1 weighted taps each way, horizontal sums of each source row kept in a
// ring of 2r + 1 rows (three colour sums and a weight per pixel).
void separable_direct(PixelBuffer& target, const PixelBuffer& source, int r, bool tent,
                      const FilterProgress* progress) {
  const int width = source.width();
  const int height = source.height();
  const std::size_t channels = source.format().channels;
  const bool alpha = channels >= 4;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t taps = static_cast<std::size_t>(2 * r + 1);
  std::vector<double> weights(taps);
  double total = 0.0;
  for (int k = -r; k <= r; ++k) {
    // A tent of radius 2 gets weights 1, 2, 3, 2, 1 with a total of 9; a box of that radius gets
    // five ones.
    weights[static_cast<std::size_t>(k + r)] = tent ? r + 1 - std::abs(k) : 1.0;
    total += weights[static_cast<std::size_t>(k + r)];
  }
  std::vector<double> ring(taps * w * 4);
  const std::uint8_t* in = source.data().data();
  std::uint8_t* out = target.data().data();
  int passed = 0;  // source rows already in the ring
  const auto pass_row = [&](int y) {
    // Each new row replaces the one 2r + 1 rows above it. When row y + r arrives, the replaced row
    // is y - r - 1, which output row y no longer needs.
    double* sums = ring.data() + static_cast<std::size_t>(y % static_cast<int>(taps)) * w * 4;
    const std::uint8_t* row = in + static_cast<std::size_t>(y) * w * channels;
    for (int x = 0; x < width; ++x) {
      double s[4] = {0.0, 0.0, 0.0, 0.0};
      for (int k = -r; k <= r; ++k) {
        const std::uint8_t* p = row + static_cast<std::size_t>(std::clamp(x + k, 0, width - 1)) * channels;
        const double wk = weights[static_cast<std::size_t>(k + r)];
        // Colours are summed multiplied by alpha, with the weight kept in s[3], so that dividing
        // by s[3] at the end restores the plain colour.
        if (alpha) {
          const double a = p[3] / 255.0;
          for (int c = 0; c < 3; ++c) s[c] += p[c] * wk * a;
          s[3] += wk * a;
        } else {
          for (int c = 0; c < 3; ++c) s[c] += p[c] * wk;
          s[3] += wk;
        }
      }
      std::copy(s, s + 4, sums + static_cast<std::size_t>(x) * 4);
    }
  };
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    // Row y needs source rows up to y + r, so they must be in the ring before its output starts.
    // The first turn passes up to r + 1 rows, later turns one, and the last ones none.
    for (; passed <= std::min(y + r, height - 1); ++passed) pass_row(passed);
    std::uint8_t* row = out + static_cast<std::size_t>(y) * w * channels;
    for (int x = 0; x < width; ++x) {
      double s[4] = {0.0, 0.0, 0.0, 0.0};
      for (int k = -r; k <= r; ++k) {
        // Rows beyond the top or bottom reuse the edge row's sums, which are still in the ring.
        const int source_row = std::clamp(y + k, 0, height - 1);
        const double* sums = ring.data() +
                             (static_cast<std::size_t>(source_row % static_cast<int>(taps)) * w +
                              static_cast<std::size_t>(x)) * 4;
        const double wk = weights[static_cast<std::size_t>(k + r)];
        for (int c = 0; c < 4; ++c) s[c] += sums[c] * wk;
      }
      std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
      // The smallest non-zero alpha contributes 1/255, about 0.004, so the threshold only catches
      // windows that are wholly transparent and avoids dividing by zero.
      for (int c = 0; c < 3; ++c) p[c] = s[3] > 1e-6 ? round_byte(s[c] / s[3]) : 0;
      // The weights were applied once across and once down, hence the squared total: 81 for a tent
      // of radius 2.
      if (alpha) p[3] = round_byte(s[3] / (total * total) * 255.0);
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

// Running path for box radii from 13: exact int64 window sums, constant work per pixel.
void box_blur_running(PixelBuffer& target, const PixelBuffer& source, int r,
                      const FilterProgress* progress) {
  const int width = source.width();
  const int height = source.height();
  const std::size_t channels = source.format().channels;
  const bool alpha = channels >= 4;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::uint8_t* in = source.data().data();
  std::uint8_t* out = target.data().data();
  using Sums = std::vector<std::int64_t>;  // four per pixel: colour x alpha sums and alpha

  const auto row_sums = [&](int y, Sums& sums) {
    const std::uint8_t* row = in + static_cast<std::size_t>(y) * w * channels;
    std::int64_t s[4] = {0, 0, 0, 0};
    const auto add = [&](int x, std::int64_t sign) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
      // Without alpha every pixel counts as opaque, and the same sums and divisions serve both
      // formats.
      const std::int64_t a = alpha ? p[3] : 255;
      for (int c = 0; c < 3; ++c) s[c] += sign * p[c] * a;
      s[3] += sign * a;
    };
    // Fills the window for x = 0, counting an edge pixel once for each position that falls outside
    // the row.
    for (int k = -r; k <= r; ++k) add(std::clamp(k, 0, width - 1), 1);
    for (int x = 0; x < width; ++x) {
      if (x > 0) {
        // Moving to x brings in x + r and drops x - 1 - r, both clamped, so the repeated edge
        // pixels leave as often as they were added. Integer sums make this exact, with no drift
        // along the row.
        add(std::min(x + r, width - 1), 1);
        add(std::max(x - 1 - r, 0), -1);
      }
      std::copy(s, s + 4, sums.begin() + static_cast<std::ptrdiff_t>(x) * 4);
    }
  };

  // The edge rows are kept because clamping asks for them again and again. The entering and
  // leaving rows need separate scratch space, as both are read together when the window moves.
  Sums first(w * 4), last(w * 4), entering(w * 4), leaving(w * 4), vertical(w * 4, 0);
  row_sums(0, first);
  row_sums(height - 1, last);
  const auto sums_of = [&](int y, Sums& scratch) -> const Sums& {
    if (y <= 0) return first;
    if (y >= height - 1) return last;
    row_sums(y, scratch);
    return scratch;
  };
  // For output row 0 the window rows -r to 0 all clamp to row 0, which makes r + 1 copies; the
  // loop below adds rows 1 to r.
  for (std::size_t i = 0; i < w * 4; ++i) vertical[i] = (r + 1) * first[i];
  for (int k = 1; k <= r; ++k) {
    const Sums& s = sums_of(std::min(k, height - 1), entering);
    for (std::size_t i = 0; i < w * 4; ++i) vertical[i] += s[i];
  }
  // At the largest radius, 2000, a colour sum stays below 255 * 255 * 4001 * 4001, about 1.04e12,
  // well inside int64.
  const std::int64_t area = std::int64_t{2 * r + 1} * (2 * r + 1);
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    std::uint8_t* row = out + static_cast<std::size_t>(y) * w * channels;
    for (std::size_t x = 0; x < w; ++x) {
      const std::int64_t* s = vertical.data() + x * 4;
      std::uint8_t* p = row + x * channels;
      // Rounded half up in exact integers.
      for (int c = 0; c < 3; ++c) {
        p[c] = s[3] >= 1 ? static_cast<std::uint8_t>(std::min<std::int64_t>(255, (2 * s[c] + s[3]) / (2 * s[3]))) : 0;
      }
      if (alpha) p[3] = static_cast<std::uint8_t>(std::min<std::int64_t>(255, (2 * s[3] + area) / (2 * area)));
    }
    // The last row has no successor, so the window is not moved again.
    if (y == height - 1) break;
    const Sums& in_sums = sums_of(std::min(y + r + 1, height - 1), entering);
    // This row is summed again from the source after its output has been written, so target must
    // not share pixels with source.
    const Sums& out_sums = sums_of(std::max(y - r, 0), leaving);
    for (std::size_t i = 0; i < w * 4; ++i) vertical[i] += in_sums[i] - out_sums[i];
  }
  report_filter_progress(progress, height, height, kStage);
}

}  // namespace

void apply_separable_tent_blur(PixelBuffer& target, const PixelBuffer& source, int radius,
                               bool tent, const FilterProgress* progress) {
  // A radius of 0 or less still blurs, with radius 1. Tents stop at 12, which bounds the work per
  // pixel on the direct route.
  const int r = radius <= 0 ? 1 : std::min(radius, tent ? 12 : 2000);
  // Both routes clamp coordinates to width - 1 and height - 1, which needs at least one pixel.
  if (source.width() == 0 || source.height() == 0) return;
  if (tent || r <= 12) {
    separable_direct(target, source, r, tent, progress);
  } else {
    box_blur_running(target, source, r, progress);
  }
}

void apply_motion_blur_to_pixels(PixelBuffer& target, const PixelBuffer&, int angle, int distance,
                                 const FilterProgress* progress) {
  // A buffer with fewer than three channels or no pixels is left as it is, but progress is still
  // reported as complete.
  if (target.format().channels < 3 || target.empty()) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }
  stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_motion_blur(staging, rect, angle, distance, progress,
                                        MotionBlurKernel::automatic);
  });
}

void apply_builtin_gaussian_blur_filter_pixels(PixelBuffer& buffer, const FilterProgress* progress) {
  if (buffer.format().channels < 3 || buffer.width() == 0 || buffer.height() == 0) return;
  // The weights sum to 16 each way, so the centre pixel counts 36 out of 256.
  static constexpr double kBinomial[5] = {1, 4, 6, 4, 1};
  // The blur writes into the buffer it reads, so neighbours must come from an untouched copy.
  const PixelBuffer original = buffer;
  const int width = buffer.width();
  const int height = buffer.height();
  const std::size_t channels = buffer.format().channels;
  const std::uint8_t* in = original.data().data();
  std::uint8_t* out = buffer.data().data();
  const auto at = [&](int x, int y) {
    return in + (static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(std::clamp(x, 0, width - 1))) * channels;
  };
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    for (int x = 0; x < width; ++x) {
      FilterPixelAccum accum;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) filter_accumulate(accum, at(x + dx, y + dy), channels, kBinomial[dx + 2] * kBinomial[dy + 2]);
      }
      filter_write_accumulated(out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * channels,
                               channels, accum);
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

void apply_radial_blur_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount, int samples,
                                 double center_x, double center_y, const FilterProgress* progress) {
  const int width = snapshot.width();
  const int height = snapshot.height();
  // Turns a percentage into a pixel coordinate: 50 with width 201 gives 100, the middle column. A
  // side of one pixel gives 0.
  const double cx = std::clamp(center_x, 0.0, 100.0) * (width < 2 ? 0 : width - 1) / 100.0;
  const double cy = std::clamp(center_y, 0.0, 100.0) * (height < 2 ? 0 : height - 1) / 100.0;
  spin_blur(target, snapshot, spin_blur_span(amount), samples, cx, cy, progress);
}

}  // namespace kestro
