// Tilt-Shift Blur: a 16-bit blur mask from the distance to the band, a ladder of separable tent
// blurs computed with running sums (constant cost per pixel whatever the radius), and a mix of
// the two ladder images around each pixel's radius.
#include "filters/tilt_shift_blur.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "filters/smooth_mix.h"

namespace kestro {
namespace {

// Blurs a buffer in place, more strongly the farther a pixel lies from a straight sharp band.
// apply_tilt_shift_blur_filter turns the geometry into a mask and then climbs a ladder of radii.
// For each rung ladder_blur blurs the untouched copy, and the pixels whose radius lies between
// that rung and the one before are mixed into the buffer. tent_of builds the kernel and TentLine
// the weighted sums for both passes of ladder_blur. Radii and distances are 16.16 integers, and
// Phase gives each stage its share of the progress.
constexpr FilterProgressStage kStage = FilterProgressStage::convolution;
constexpr std::uint64_t kOne = 65536;  // one pixel in 16.16

// The tent of half-width r + 1 pixel (16.16), taps at whole pixels: weight s - 65536 |j| for
// |j| <= h.
struct Tent {
  std::int64_t h;
  std::uint64_t s;
  std::uint64_t total;
};

// h is r rounded up to whole pixels, and total is s plus twice the sum of s - 65536 j for j = 1 to
// h, in closed form. For r = 65536 (one pixel), h = 1, s = 131072 and total = 131072 + 2 x 65536 =
// 262144: the kernel 1/4, 1/2, 1/4.
Tent tent_of(std::uint64_t r) {
  const std::int64_t h = static_cast<std::int64_t>((r + 65535) / 65536);
  const std::uint64_t s = r + kOne;
  const std::uint64_t hu = static_cast<std::uint64_t>(h);
  const std::uint64_t total = s + 2 * (hu * s - kOne * hu * (hu + 1) / 2);
  // Both passes divide by the total, so a zero has to stop here.
  if (total == 0) throw std::overflow_error("Tilt-Shift Blur kernel overflow");
  return {h, s, total};
}

// Tent sums of lines of four values. A line is loaded with h values of padding on each side
// (the end values repeated, or zeros), then each output costs a constant number of operations
// from the running sums and the position-weighted running sums.
class TentLine {
 public:
  TentLine(const Tent& tent, std::size_t longest) : tent_(tent) {
    // One entry more than the padded line, because the prefix sums start with the empty sum.
    const std::size_t size = longest + 2 * static_cast<std::size_t>(tent.h) + 1;
    sums_.resize(size * 4);
    weighted_.resize(size * 4);
  }

  // Starts a line; push() then appends its padded elements in order (null for a zero element).
  void begin() {
    // Only the first entry needs clearing: each push() writes the next one from it, so the arrays
    // can be reused from line to line.
    next_ = 0;
    std::fill(sums_.begin(), sums_.begin() + 4, 0);
    std::fill(weighted_.begin(), weighted_.begin() + 4, 0);
  }
  void push(const std::uint64_t* values) {
    const std::size_t e = next_++;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint64_t v = values != nullptr ? values[k] : 0;
      sums_[(e + 1) * 4 + k] = sums_[e * 4 + k] + v;
      weighted_[(e + 1) * 4 + k] = weighted_[e * 4 + k] + v * e;
    }
  }

  // Loads a line of `count` elements, element(i) pointing at its four values; `repeat` pads
  // with the end elements, else with zeros.
  template <typename Element>
  void load(int count, bool repeat, Element element) {
    begin();
    const std::int64_t h = tent_.h;
    // The clamp keeps the index given to element within 0 to count - 1 even in the padding, so
    // count must be at least 1.
    for (std::int64_t i = -h; i < count + h; ++i) {
      push(repeat || (i >= 0 && i < count) ? element(static_cast<int>(std::clamp<std::int64_t>(i, 0, count - 1)))
                                           : nullptr);
    }
  }

  // The tent sum of value k around element i.
  std::uint64_t at(int i, int k) const {
    // With this shift centre - h equals i, so the prefix entries read run from i to i + 2h + 1 and
    // stay inside the loaded line.
    const std::uint64_t centre = static_cast<std::uint64_t>(i + tent_.h);  // in the padded line
    const std::uint64_t h = static_cast<std::uint64_t>(tent_.h);
    const auto s0 = [&](std::uint64_t e) { return sums_[e * 4 + static_cast<std::size_t>(k)]; };
    const auto s1 = [&](std::uint64_t e) { return weighted_[e * 4 + static_cast<std::size_t>(k)]; };
    // Left: sum of (centre - e) v[e] for e = centre - h .. centre; right: (e - centre) v[e]
    // for e = centre + 1 .. centre + h.
    const std::uint64_t left = centre * (s0(centre + 1) - s0(centre - h)) - (s1(centre + 1) - s1(centre - h));
    const std::uint64_t right = (s1(centre + h + 1) - s1(centre + 1)) - centre * (s0(centre + h + 1) - s0(centre + 1));
    // The weights s - 65536 |j| split into s times the plain sum less 65536 times the
    // distance-weighted sum. For a one-pixel radius and values 10, 20, 30: 131072 x 60 - 65536 x
    // 40 = 5242880, which over the total 262144 is 20.
    return tent_.s * (s0(centre + h + 1) - s0(centre - h)) - kOne * (left + right);
  }

 private:
  Tent tent_;
  std::vector<std::uint64_t> sums_;      // sums_[e] = sum of v[0 .. e - 1]
  std::vector<std::uint64_t> weighted_;  // the same of e' x v[e']
  std::size_t next_ = 0;
};

// get() points into this object, so a Phase must outlive every use of that pointer. It is null
// when the caller gave no callback.
struct Phase {
  std::optional<FilterProgress> mapper;
  Phase(const FilterProgress* progress, int phase, int count) {
    if (progress != nullptr && progress->callback) mapper = filter_progress_phase(progress, phase, count);
  }
  const FilterProgress* get() const { return mapper ? &*mapper : nullptr; }
};

// The separable tent blur of radius r (16.16) of the sharp image into a new image of its size
// and format: premultiplied colours and alpha weight in 8.8 between the passes.
PixelBuffer ladder_blur(const PixelBuffer& sharp, std::uint64_t r, const FilterProgress* progress) {
  const int width = sharp.width();
  const int height = sharp.height();
  const std::size_t channels = sharp.format().channels;
  // With alpha, the area outside the image counts as transparent; without it, the edge pixels are
  // repeated and the weight stays full up to the border.
  const bool alpha = channels >= 4;
  const Tent tent = tent_of(r);
  // plane takes 16 bytes per pixel, so this limit keeps its byte count within 64 bits.
  if (std::uint64_t(width) * std::uint64_t(height) > (std::uint64_t{1} << 60) - 1) {
    throw std::overflow_error("Tilt-Shift Blur working buffer overflow");
  }
  const int total = static_cast<int>(std::min<std::int64_t>(std::int64_t{width} + height, INT_MAX));
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::uint32_t> plane(w * static_cast<std::size_t>(height) * 4);
  const std::uint8_t* in = sharp.data().data();
  TentLine line(tent, static_cast<std::size_t>(width));
  std::vector<std::uint64_t> values(w * 4);
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, std::min(y, total), total, kStage);
    const std::uint8_t* row = in + static_cast<std::size_t>(y) * w * channels;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = row + x * channels;
      // Weighting by alpha stops transparent pixels from lending their hidden colour to
      // neighbours. Images without alpha use 255, so both kinds share the later division.
      const std::uint64_t a = alpha ? p[3] : 255u;
      values[x * 4] = p[0] * a;
      values[x * 4 + 1] = p[1] * a;
      values[x * 4 + 2] = p[2] * a;
      values[x * 4 + 3] = a;
    }
    line.load(width, !alpha, [&](int x) { return values.data() + static_cast<std::size_t>(x) * 4; });
    std::uint32_t* out = plane.data() + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < 4; ++k) {
        // The factor 256 keeps eight fractional bits for the column pass. The largest value, 255 x
        // 255 x 256 = 16646400, still fits 32 bits.
        out[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(k)] =
            static_cast<std::uint32_t>((line.at(x, k) * 256 + tent.total / 2) / tent.total);
      }
    }
  }
  // Columns in blocks, loaded row by row so that the plane is read in order; each column is
  // reported before its block.
  const std::size_t padded = static_cast<std::size_t>(height) + 2 * static_cast<std::size_t>(tent.h) + 1;
  // Bounds the memory of a block to about 2^20 padded elements: a padded height up to 65536 allows
  // 16 columns, 101001 allows 10, and the tallest images go one column at a time.
  const int block = static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 20) / padded, 1, 16));
  std::vector<TentLine> columns(static_cast<std::size_t>(std::min(block, width)), TentLine(tent, static_cast<std::size_t>(height)));
  PixelBuffer result(width, height, sharp.format());
  std::uint8_t* bytes = result.data().data();
  // Scratch for one row of the block. push() adds the values at once, so the next row may
  // overwrite them.
  std::vector<std::uint64_t> element(columns.size() * 4);
  for (int x0 = 0; x0 < width; x0 += block) {
    const int count = std::min(block, width - x0);
    for (int x = x0; x < x0 + count; ++x) {
      report_filter_progress(progress, static_cast<int>(std::min<std::int64_t>(std::int64_t{height} + x, total)),
                             std::max(total, 1), kStage);
    }
    for (int c = 0; c < count; ++c) columns[static_cast<std::size_t>(c)].begin();
    for (std::int64_t i = -tent.h; i < height + tent.h; ++i) {
      const bool inside = i >= 0 && i < height;
      const std::uint32_t* source =
          plane.data() + (static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, height - 1)) * w + static_cast<std::size_t>(x0)) * 4;
      for (int c = 0; c < count; ++c) {
        if (!inside && alpha) {
          columns[static_cast<std::size_t>(c)].push(nullptr);
          continue;
        }
        std::uint64_t* v = element.data() + static_cast<std::size_t>(c) * 4;
        for (int k = 0; k < 4; ++k) v[k] = source[static_cast<std::size_t>(c) * 4 + static_cast<std::size_t>(k)];
        columns[static_cast<std::size_t>(c)].push(v);
      }
    }
    for (int y = 0; y < height; ++y) {
      for (int c = 0; c < count; ++c) {
        const TentLine& line_c = columns[static_cast<std::size_t>(c)];
        std::uint64_t value[4];
        for (int k = 0; k < 4; ++k) value[k] = (line_c.at(y, k) + tent.total / 2) / tent.total;
        const std::uint64_t weight = value[3];
        std::uint8_t* p = bytes + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x0 + c)) * channels;
        // A weight up to 127 rounds to alpha 0, as (127 + 128) / 256 = 0. Such a pixel becomes
        // transparent black, which also avoids dividing by a zero weight.
        const bool clear = alpha ? weight <= 127 : weight == 0;
        for (int k = 0; k < 3; ++k) {
          // Dividing by the blurred weight undoes the premultiplication, and the 8.8 scale
          // cancels: colour 200 at alpha 128 is 6553600 / 32768 = 200.
          p[k] = clear ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (value[k] + weight / 2) / weight));
        }
        if (alpha) p[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (weight + 128) / 256));
      }
    }
  }
  report_filter_progress(progress, total, std::max(total, 1), kStage);
  return result;
}

}  // namespace

void apply_tilt_shift_blur_filter(PixelBuffer& buffer, double blur, double center_x, double center_y, int angle,
                                  double focus_half_width, double transition_width, const FilterProgress* progress) {
  if (buffer.format().depth != BitDepth::u8) {
    throw std::invalid_argument("Tilt-Shift Blur supports UInt8 buffers only");
  }
  if (buffer.format().channels < 3 || buffer.empty()) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }
  // Must precede the clamps and roundings below: a NaN would pass through a clamp and has no
  // integer to round to.
  for (const double value : {blur, center_x, center_y, focus_half_width, transition_width}) {
    if (!std::isfinite(value)) throw std::invalid_argument("Invalid Tilt-Shift Blur settings");
  }
  const int turn = std::clamp(angle, -180, 180);
  const std::uint64_t radius = static_cast<std::uint64_t>(std::llround(std::clamp(blur, 0.0, 500.0) * 65536.0));
  if (radius == 0) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }
  // Radii double from one pixel and end exactly on the requested one: a blur of 5 gives 0, 1, 2,
  // 4, 5 and a blur of 0.5 gives 0, 0.5.
  std::vector<std::uint64_t> ladder = {0, std::min(radius, kOne)};
  while (ladder.back() != radius) ladder.push_back(std::min(2 * ladder.back(), radius));
  const int steps = static_cast<int>(ladder.size());
  const std::int64_t width = buffer.width();
  const std::int64_t height = buffer.height();
  // Keeps the mask arithmetic in 64 bits: 65536 x position x 2^24 stays below 2^62 across and 2^60
  // down, so their sum fits.
  if (width > 4194303 || height > 1000000) throw std::overflow_error("Tilt-Shift Blur geometry overflow");
  if (width * height < 0) throw std::overflow_error("Tilt-Shift Blur mask overflow");

  const double radians = turn * 3.141592653589793 / 180.0;
  const std::int64_t sine = std::llround(std::sin(radians) * 16777216.0);
  const std::int64_t cosine = std::llround(std::cos(radians) * 16777216.0);
  // Percentages span the pixel positions 0 to width - 1: 50 percent of a 101-pixel width is pixel
  // 50, or 3276800.
  const std::int64_t cx = std::llround(std::clamp(center_x, 0.0, 100.0) * static_cast<double>(std::max<std::int64_t>(width, 1) - 1) / 100.0 * 65536.0);
  const std::int64_t cy = std::llround(std::clamp(center_y, 0.0, 100.0) * static_cast<double>(std::max<std::int64_t>(height, 1) - 1) / 100.0 * 65536.0);
  const double shorter = static_cast<double>(std::max<std::int64_t>(std::min(width, height), 1));
  const std::int64_t half_width = std::llround(std::clamp(focus_half_width, 0.0, 100.0) * shorter * 65536.0 / 100.0);
  const std::int64_t transition = std::llround(std::clamp(transition_width, 0.0, 100.0) * shorter * 65536.0 / 100.0);

  // One phase for the mask, then a blur and a mix for each rung above 0: five rungs make nine
  // phases.
  const int phases = 2 * steps - 1;
  const int total = static_cast<int>(std::max<std::int64_t>(height, 1));
  std::vector<std::uint16_t> mask(static_cast<std::size_t>(width * height));
  std::uint16_t largest = 0;
  {
    const Phase phase(progress, 0, phases);
    for (std::int64_t y = 0; y < height; ++y) {
      report_filter_progress(phase.get(), static_cast<int>(std::min<std::int64_t>(y, total)), total, kStage);
      for (std::int64_t x = 0; x < width; ++x) {
        // Projects the offset from the centre onto the band's normal (sine, cosine). At angle 0
        // only the vertical offset counts, so the band is horizontal. The shift by 24 below
        // removes the scale of the sine and cosine, rounding to nearest.
        const std::int64_t e = (65536 * x - cx) * sine + (65536 * y - cy) * cosine;
        const std::int64_t d = (std::llabs(e) + (std::int64_t{1} << 23)) >> 24;
        std::int64_t value = 0;
        if (d > half_width) {
          // Without a transition the edge is hard, and the division below would be by zero.
          if (transition < 1) {
            value = 65535;
          } else {
            // Position within the transition, 0 to 65535. Halfway through a 20-pixel transition it
            // is (655360 x 65535 + 655360) / 1310720 = 32768.
            const std::int64_t t = std::min<std::int64_t>(
                65535, (std::min(d - half_width, transition) * 65535 + transition / 2) / transition);
            value = smoothstep_65535(t);
          }
        }
        mask[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint16_t>(value);
        largest = std::max(largest, static_cast<std::uint16_t>(value));
      }
    }
    report_filter_progress(phase.get(), static_cast<int>(height), total, kStage);
  }
  // The band covers every pixel, so the buffer is left untouched and no rung is computed.
  if (largest == 0) {
    report_filter_progress(progress, 1, 1, kStage);
    return;
  }

  const std::size_t channels = buffer.format().channels;
  // Each rung is blurred from this copy, since the buffer already holds mixed pixels after the
  // first rung.
  const PixelBuffer sharp = buffer;
  PixelBuffer previous = sharp;
  for (int k = 1; k < steps; ++k) {
    const std::uint64_t lower = ladder[static_cast<std::size_t>(k - 1)];
    const std::uint64_t upper = ladder[static_cast<std::size_t>(k)];
    // The temporary Phase lives until the end of this statement, which covers the whole call.
    PixelBuffer next = ladder_blur(sharp, upper, Phase(progress, 2 * k - 1, phases).get());
    const Phase phase(progress, 2 * k, phases);
    const std::uint8_t* p = std::as_const(previous).data().data();
    const std::uint8_t* q = std::as_const(next).data().data();
    std::uint8_t* out = buffer.data().data();
    for (std::int64_t y = 0; y < height; ++y) {
      report_filter_progress(phase.get(), static_cast<int>(std::min<std::int64_t>(y, total)), total, kStage);
      for (std::int64_t x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * width + x);
        const std::uint64_t m = (std::uint64_t{mask[i]} * radius + 32767) / 65535;
        // The interval excludes lower and includes upper, so a pixel is mixed in exactly one rung.
        // A radius of 0 matches none and keeps its source bytes.
        if (m <= lower || m > upper) continue;
        // A radius of 3 pixels between rungs 2 and 4 gives (65536 x 65535 + 65536) / 131072 =
        // 32768, an even mix.
        const std::uint64_t t = std::min<std::uint64_t>(65535, ((m - lower) * 65535 + (upper - lower) / 2) / (upper - lower));
        mix_pixels(p + i * channels, q + i * channels, out + i * channels, channels, t);
      }
    }
    report_filter_progress(phase.get(), static_cast<int>(height), total, kStage);
    previous = std::move(next);
  }
  if (channels >= 4) {
    std::uint8_t* out = buffer.data().data();
    for (std::size_t i = 0; i < static_cast<std::size_t>(width * height); ++i) {
      std::uint8_t* pixel = out + i * channels;
      // Also clears the hidden colour of transparent pixels inside the sharp band, which no rung
      // has touched.
      if (pixel[3] == 0) pixel[0] = pixel[1] = pixel[2] = 0;
    }
  }
}

}  // namespace kestro
