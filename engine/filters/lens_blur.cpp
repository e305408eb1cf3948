// Lens Blur: pad, convolve with the aperture (directly, or on an image reduced by whole blocks
// and enlarged bilinearly in 16.16 fixed point), crop the padding away.
#include "filters/lens_blur.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "filters/aperture_kernel.h"

namespace kestro {
namespace {

// Blurs an image over an aperture shape at a cost held down by working on a smaller copy when the
// radius is large. apply_lens_blur_filter checks and clamps the settings, pads the image and
// derives a block size s from the radius. With s = 1 the padded image is convolved directly;
// otherwise reduce_blocks, aperture_convolve and enlarge run in that order as three progress
// phases. Reduction and enlargement weight colour by alpha, so the colour of transparent pixels
// does not bleed into visible ones. The caller's buffer is only read until the final assignment.
constexpr FilterProgressStage kStage = FilterProgressStage::convolution;

// The image surrounded by `pad` pixels: repeated edges for three channels, transparent black
// with alpha.
PixelBuffer padded_image(const PixelBuffer& source, int pad, int padded_width, int padded_height) {
  const int width = source.width();
  const int height = source.height();
  const std::size_t channels = source.format().channels;
  PixelBuffer padded(padded_width, padded_height, source.format());
  std::uint8_t* out = padded.data().data();
  const std::size_t out_stride = static_cast<std::size_t>(padded_width) * channels;
  // Only the inner rectangle is written here; the border depends on a new PixelBuffer starting out
  // as zero bytes.
  if (channels >= 4) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < height; ++y) {
      std::memcpy(out + static_cast<std::size_t>(y + pad) * out_stride + static_cast<std::size_t>(pad) * channels,
                  source.pixel(0, y), row_bytes);
    }
    return padded;
  }
  for (int y = 0; y < padded_height; ++y) {
    // Clamping repeats the nearest edge pixel. With pad 3 and width 10, padded columns 0 to 3 read
    // source column 0 and columns 12 to 15 read column 9.
    const std::uint8_t* row = source.pixel(0, std::clamp(y - pad, 0, height - 1));
    std::uint8_t* target = out + static_cast<std::size_t>(y) * out_stride;
    for (int x = 0; x < padded_width; ++x) {
      std::memcpy(target + static_cast<std::size_t>(x) * channels,
                  row + static_cast<std::size_t>(std::clamp(x - pad, 0, width - 1)) * channels, channels);
    }
  }
  return padded;
}

// Block means of s x s pixels (cut at the right and bottom): colour weighted by alpha (255
// without alpha), alpha the plain mean.
PixelBuffer reduce_blocks(const PixelBuffer& image, int s, const FilterProgress* progress) {
  const int width = image.width();
  const int height = image.height();
  const std::size_t channels = image.format().channels;
  const bool alpha = channels >= 4;
  // Rounded up so that a partial block still gets a pixel: width 10 with s = 4 gives 3 blocks, the
  // last 2 pixels wide.
  const int reduced_width = std::max(1, (width + s - 1) / s);
  const int reduced_height = std::max(1, (height + s - 1) / s);
  PixelBuffer reduced(reduced_width, reduced_height, image.format());
  const std::uint8_t* in = image.data().data();
  std::uint8_t* out = reduced.data().data();
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  for (int by = 0; by < reduced_height; ++by) {
    report_filter_progress(progress, by, reduced_height, kStage);
    const int y_end = std::min(by * s + s, height);
    for (int bx = 0; bx < reduced_width; ++bx) {
      const int x_end = std::min(bx * s + s, width);
      std::uint64_t sum[3] = {0, 0, 0};
      std::uint64_t weights = 0;
      std::uint64_t alphas = 0;
      std::uint64_t count = 0;
      for (int y = by * s; y < y_end; ++y) {
        for (int x = bx * s; x < x_end; ++x) {
          const std::uint8_t* p = in + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
          const std::uint64_t w = alpha ? p[3] : 255u;
          // An opaque pixel of red 200 beside a fully transparent one of red 0 averages to red
          // 200, not 100, while alpha becomes (255 + 1) / 2 = 128.
          for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
          weights += w;
          if (alpha) alphas += p[3];
          ++count;
        }
      }
      std::uint8_t* p = out + (static_cast<std::size_t>(by) * static_cast<std::size_t>(reduced_width) +
                               static_cast<std::size_t>(bx)) * channels;
      for (int c = 0; c < 3; ++c) {
        // Adding half the divisor rounds to nearest. A fully transparent block has no weight and
        // becomes black, which also avoids dividing by zero.
        p[c] = weights == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum[c] + weights / 2) / weights));
      }
      if (alpha) {
        const std::uint64_t n = std::max<std::uint64_t>(count, 1);
        p[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (alphas + n / 2) / n));
      }
    }
  }
  report_filter_progress(progress, reduced_height, reduced_height, kStage);
  return reduced;
}

// One axis of the enlargement: the two source indices and the weight of the second, 16.16.
struct Tap {
  int first;
  int second;
  std::uint64_t fraction;
};

// Maps the centre of output pixel i to a position between reduced pixel centres, (i + 0.5) / s -
// 0.5. For i = 5 and s = 4, f is 90112 and the position 57344, so first is 0 and the second sample
// weighs 0.875.
Tap enlargement_tap(int i, int s, int reduced_size) {
  // The product leaves the 32-bit range from i = 16384 on, hence the 64-bit arithmetic.
  const std::int64_t f = ((2 * std::int64_t{i} + 1) * 65536) / (2 * std::int64_t{s});
  // Pixels before the first centre or past the last one stay on that sample with fraction 0, so
  // nothing is extrapolated.
  const std::int64_t position =
      f < 32768 ? 0 : std::min<std::int64_t>((std::int64_t{std::max(reduced_size, 1)} - 1) * 65536, f - 32768);
  const int first = static_cast<int>(position / 65536);
  return {first, std::min(first + 1, reduced_size - 1), static_cast<std::uint64_t>(position - std::int64_t{first} * 65536)};
}

// The reduced image enlarged by s to width x height with bilinear weights, colour weighted by
// alpha (255 without alpha).
PixelBuffer enlarge(const PixelBuffer& reduced, int s, int width, int height, const FilterProgress* progress) {
  const std::size_t channels = reduced.format().channels;
  const bool alpha = channels >= 4;
  const int reduced_width = reduced.width();
  const int reduced_height = reduced.height();
  PixelBuffer out(width, height, reduced.format());
  const std::uint8_t* in = reduced.data().data();
  std::uint8_t* bytes = out.data().data();
  std::vector<Tap> columns;
  // The horizontal taps are the same for every row, so they are worked out once.
  for (int x = 0; x < width; ++x) columns.push_back(enlargement_tap(x, s, reduced_width));
  const auto at = [&](int x, int y) {
    return in + (static_cast<std::size_t>(y) * static_cast<std::size_t>(reduced_width) + static_cast<std::size_t>(x)) * channels;
  };
  constexpr std::uint64_t kOne = 65536;
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    const Tap row = enlargement_tap(y, s, reduced_height);
    for (int x = 0; x < width; ++x) {
      const Tap& column = columns[static_cast<std::size_t>(x)];
      const std::uint8_t* corners[4] = {at(column.first, row.first), at(column.second, row.first),
                                        at(column.first, row.second), at(column.second, row.second)};
      const std::uint64_t tx = column.fraction;
      const std::uint64_t ty = row.fraction;
      // Before the alpha factor the four weights sum to 2^32; with alpha and colour factors of at
      // most 255 each, the sums stay far inside 64 bits.
      std::uint64_t weights[4] = {(kOne - tx) * (kOne - ty), tx * (kOne - ty), (kOne - tx) * ty, tx * ty};
      std::uint64_t total = 0;
      std::uint64_t sum[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        weights[k] *= alpha ? corners[k][3] : 255u;
        total += weights[k];
        for (int c = 0; c < 3; ++c) sum[c] += weights[k] * corners[k][c];
      }
      std::uint8_t* p = bytes + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * channels;
      for (int c = 0; c < 3; ++c) {
        p[c] = total == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum[c] + total / 2) / total));
      }
      // The total is the interpolated alpha times 2^32, since each weight already carries its
      // corner's alpha. Halfway between alphas 255 and 0 it stands for 127.5, which becomes 128.
      if (alpha) {
        // total / 2^32 rounded half up.
        p[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(
            255, (255 * total + 255 * (std::uint64_t{1} << 31)) / (255 * (std::uint64_t{1} << 32))));
        // An alpha that rounds to 0 can still have coloured corners; clearing the colour leaves
        // every fully transparent pixel black.
        if (p[3] == 0) p[0] = p[1] = p[2] = 0;
      }
    }
  }
  report_filter_progress(progress, height, std::max(height, 1), kStage);
  return out;
}

std::optional<FilterProgress> phase(const FilterProgress* progress, int index, int count) {
  if (progress == nullptr || !progress->callback) return std::nullopt;
  return filter_progress_phase(progress, index, count);
}

// The result points into the optional, so it may be used only while that lives. The temporaries
// from phase() below last until the end of the full expression, which covers the call they are
// passed to.
const FilterProgress* pointer(const std::optional<FilterProgress>& progress) { return progress ? &*progress : nullptr; }

}  // namespace

void apply_lens_blur_filter(PixelBuffer& buffer, double radius, int blades, int blade_curvature, int rotation,
                            const FilterProgress* progress) {
  if (buffer.format().depth != BitDepth::u8) throw std::invalid_argument("Lens Blur supports UInt8 buffers only");
  // Tested before the radius, so a radius that is not finite is no error for a buffer that would
  // be left alone.
  if (buffer.format().channels < 3 || buffer.empty()) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }
  if (!std::isfinite(radius)) throw std::invalid_argument("Invalid Lens Blur settings");
  const double m = std::clamp(radius, 0.0, 500.0);
  const int n = std::clamp(blades, 3, 8);
  const int curvature = std::clamp(blade_curvature, 0, 100);
  const int turn = std::clamp(rotation, -180, 180);
  if (m <= 0.0) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }
  // Keeps the radius used for convolution, m / s, at 6 or less: radius 20 gives s = 4 and a kernel
  // radius of 5.
  const int s = std::max(1, static_cast<int>(std::ceil(m / 6.0)));
  const std::int64_t t = static_cast<std::int64_t>(std::ceil(m)) + 2 * s;
  // Rounded down to a multiple of s so that the image's top left pixel starts a block. Radius 13
  // gives s = 3, t = 19 and pad = 18. The 2 * s added above keeps the padding more than a block
  // wider than the radius even after rounding.
  const std::int64_t pad = t - t % s;
  const std::int64_t padded_width = std::int64_t{buffer.width()} + 2 * pad;
  const std::int64_t padded_height = std::int64_t{buffer.height()} + 2 * pad;
  if (padded_width < 1 || padded_width > INT_MAX || padded_height < 1 || padded_height > INT_MAX) {
    throw std::overflow_error("Lens Blur working buffer overflow");
  }
  const PixelBuffer padded =
      padded_image(buffer, static_cast<int>(pad), static_cast<int>(padded_width), static_cast<int>(padded_height));
  PixelBuffer blurred;
  if (s == 1) {
    blurred = aperture_convolve(padded, build_aperture_kernel(m, n, curvature, turn), progress);
  } else {
    const PixelBuffer reduced = reduce_blocks(padded, s, pointer(phase(progress, 0, 3)));
    const PixelBuffer convolved =
        aperture_convolve(reduced, build_aperture_kernel(m / s, n, curvature, turn), pointer(phase(progress, 1, 3)));
    blurred = enlarge(convolved, s, static_cast<int>(padded_width), static_cast<int>(padded_height),
                      pointer(phase(progress, 2, 3)));
  }
  // The width and height arguments are read before the assignment replaces the buffer.
  buffer = aperture_crop_source(blurred, static_cast<int>(pad), buffer.width(), buffer.height());
}

}  // namespace kestro
