// Iris Blur: the Lens Blur of the whole image, then a mix with the kept sharp copy by each
// pixel's elliptical radius, in 64-bit fixed point.
#include "filters/iris_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "filters/lens_blur.h"
#include "filters/smooth_mix.h"

namespace kestro {

void apply_iris_blur_filter(PixelBuffer& buffer, double blur, double center_x, double center_y, int angle,
                            double iris_width, double iris_height, double focus, const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::convolution;
  if (buffer.format().depth != BitDepth::u8) throw std::invalid_argument("Iris Blur supports UInt8 buffers only");
  if (buffer.format().channels < 3 || buffer.empty()) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }
  for (const double value : {blur, center_x, center_y, iris_width, iris_height, focus}) {
    // Checked before the clamps, since std::clamp lets a NaN through and llround has no defined
    // result for one.
    if (!std::isfinite(value)) throw std::invalid_argument("Invalid Iris Blur settings");
  }
  const double m = std::clamp(blur, 0.0, 500.0);
  const int turn = std::clamp(angle, -180, 180);
  // No blur means no change, but the listener still gets a completed report.
  if (m <= 0.0) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }
  const bool listening = progress != nullptr && progress->callback;
  // Must be copied before the Lens Blur, which overwrites buffer; the mix below takes its sharp
  // pixels from here.
  const PixelBuffer sharp = buffer;
  {
    const std::optional<FilterProgress> blur_phase =
        listening ? std::optional(filter_progress_phase(progress, 0, 2)) : std::nullopt;
    apply_lens_blur_filter(buffer, m, 8, 100, 0, blur_phase ? &*blur_phase : nullptr);
  }
  const std::int64_t width = buffer.width();
  const std::int64_t height = buffer.height();
  // The centre in 16.16 fixed point, measured over pixel positions 0 to width - 1: 50 percent of a
  // width of 101 is column 50, stored as 3276800.
  const std::int64_t cx = std::llround(std::clamp(center_x, 0.0, 100.0) * static_cast<double>(std::max<std::int64_t>(width, 1) - 1) / 100.0 * 65536.0);
  const std::int64_t cy = std::llround(std::clamp(center_y, 0.0, 100.0) * static_cast<double>(std::max<std::int64_t>(height, 1) - 1) / 100.0 * 65536.0);
  // Half the iris width, in 16.16: the setting is a percentage of the full image width, hence the
  // 200. At 50 percent of 1000 pixels it is 250 pixels. The minimum of 65536, one pixel, keeps the
  // later division by a away from zero.
  const std::int64_t a = std::max<std::int64_t>(
      65536, std::llround(std::clamp(iris_width, 1.0, 200.0) * static_cast<double>(std::max<std::int64_t>(width, 1)) * 65536.0 / 200.0));
  const std::int64_t b = std::max<std::int64_t>(
      65536, std::llround(std::clamp(iris_height, 1.0, 200.0) * static_cast<double>(std::max<std::int64_t>(height, 1)) * 65536.0 / 200.0));
  const double radians = turn * 3.141592653589793 / 180.0;
  // Sine and cosine carry 20 fractional bits, which the division by 1048576 removes again after
  // the products.
  const std::int64_t cosine = std::llround(std::cos(radians) * 1048576.0);
  const std::int64_t sine = std::llround(std::sin(radians) * 1048576.0);
  // The share of the radius that stays fully sharp, on a scale where 65535 is the edge of the
  // iris.
  const std::int64_t f = std::llround(std::clamp(focus, 0.0, 100.0) * 65535.0 / 100.0);

  const std::optional<FilterProgress> mix_phase =
      listening ? std::optional(filter_progress_phase(progress, 1, 2)) : std::nullopt;
  const FilterProgress* mix_progress = mix_phase ? &*mix_phase : nullptr;
  const std::size_t channels = buffer.format().channels;
  const int total = static_cast<int>(std::max<std::int64_t>(height, 1));
  const std::uint8_t* kept = sharp.data().data();
  std::uint8_t* out = buffer.data().data();
  for (std::int64_t y = 0; y < height; ++y) {
    report_filter_progress(mix_progress, static_cast<int>(std::min<std::int64_t>(y, total)), total, kStage);
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int64_t dx = 65536 * x - cx;
      const std::int64_t dy = 65536 * y - cy;
      // 128-bit products: positions reach 2^47 in 16.16 for the widest images.
      const auto u = static_cast<std::int64_t>((static_cast<__int128>(dx) * cosine + static_cast<__int128>(dy) * sine) / 1048576);
      // u and v are the offset from the centre turned into the iris's own axes. At a turn of 90
      // degrees u is dy and v is -dx, so the iris width then runs vertically.
      const auto v = static_cast<std::int64_t>((static_cast<__int128>(dy) * cosine - static_cast<__int128>(dx) * sine) / 1048576);
      // The distance along the axis relative to its half length, 65535 being the edge; adding a /
      // 2 rounds to nearest.
      const std::uint64_t nu = (static_cast<std::uint64_t>(std::llabs(u)) * 65535 + static_cast<std::uint64_t>(a / 2)) / static_cast<std::uint64_t>(a);
      const std::uint64_t nv = (static_cast<std::uint64_t>(std::llabs(v)) * 65535 + static_cast<std::uint64_t>(b / 2)) / static_cast<std::uint64_t>(b);
      const std::size_t offset = static_cast<std::size_t>(y * width + x) * channels;
      // The radius is at least the larger of the two: beyond the edge the pixel stays blurred
      // (and below it the squares cannot overflow).
      if (nu > 65535 || nv > 65535) continue;
      // The elliptical radius. Buffer already holds the blurred image, so pixels skipped with
      // continue stay blurred, and only the inner ones are written.
      const std::int64_t q = static_cast<std::int64_t>(integer_sqrt(nu * nu + nv * nv));
      if (q >= 65535) continue;
      if (q <= f) {
        std::copy(kept + offset, kept + offset + channels, out + offset);
        continue;
      }
      // Stretches the range from f to the edge over 0 to 65535, with rounding. At focus 50, f is
      // 32768, and q = 49151 gives 32766, about half. The divisor cannot be zero: with f = 65535
      // one of the two tests above has already caught each q.
      const std::int64_t t = ((q - f) * 65535 + (65535 - f) / 2) / (65535 - f);
      const std::int64_t p = smoothstep_65535(t);
      // The ends of the curve need no mixing: 65535 is the blurred pixel already in place, 0 the
      // sharp one.
      if (p == 65535) continue;
      if (p == 0) {
        std::copy(kept + offset, kept + offset + channels, out + offset);
        continue;
      }
      // The output is also the blurred input, so each pixel is mixed in place.
      mix_pixels(kept + offset, out + offset, out + offset, channels, static_cast<std::uint64_t>(p));
    }
  }
  report_filter_progress(mix_progress, static_cast<int>(height), total, kStage);
}

}  // namespace kestro
