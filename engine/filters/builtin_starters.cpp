// The fixed-setting starters of the built-in filters.
#include "filters/builtin_starters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "filters/add_noise.h"
#include "filters/high_pass_unsharp.h"
#include "filters/kernel_toolkit.h"

namespace kestro {
namespace {

// Runs before a starter touches any pixel, so the throw leaves the buffer as it was. The code
// below reads and writes one std::uint8_t per channel and would address deeper samples wrongly.
void require_8_bit(const PixelBuffer& buffer) {
  if (buffer.format().depth != BitDepth::u8) {
    throw std::invalid_argument("Starter built-in filters support UInt8 buffers only");
  }
}

// The blurs and sharpen index p[0] to p[2] and clamp coordinates to width - 1 and height - 1. A
// grey buffer would be read past its pixel, and an empty one would give std::clamp an upper bound
// of -1, below its lower bound.
bool colour_image(const PixelBuffer& buffer) {
  return buffer.format().channels >= 3 && buffer.width() > 0 && buffer.height() > 0;
}

// Takes a long so that sums outside the byte range arrive unwrapped: 300 becomes 255 and -20
// becomes 0.
std::uint8_t clamp_byte(long value) { return static_cast<std::uint8_t>(std::clamp<long>(value, 0, 255)); }

// Weighted samples of one output pixel, colour weighted by alpha.
struct PixelAccum {
  // Colour is summed already multiplied by alpha and weight, so it has to be divided by
  // alpha_weight, not by weight_sum, to get a plain colour back.
  double channel_sum[3] = {0.0, 0.0, 0.0};
  double alpha_weight = 0.0;
  double weight_sum = 0.0;

  // The caller must pass coordinates inside the image and a source of at least three channels, as
  // nothing is checked here.
  void add(const PixelBuffer& source, int x, int y, double weight) {
    if (weight <= 0.0) return;
    const std::uint8_t* p = source.data().data() +
                            (static_cast<std::size_t>(y) * static_cast<std::size_t>(source.width()) +
                             static_cast<std::size_t>(x)) * source.format().channels;
    const double a = has_alpha(source) ? p[3] / 255.0 : 1.0;
    weight_sum += weight;
    alpha_weight += a * weight;
    for (int c = 0; c < 3; ++c) channel_sum[c] += p[c] * a * weight;
  }

  // A bilinear sample clamped to the image.
  void add_sample(const PixelBuffer& source, double x, double y) {
    // std::max keeps the upper bound at 0 or more, so std::clamp never gets reversed bounds.
    const double right = std::max(source.width(), 1) - 1;
    const double bottom = std::max(source.height(), 1) - 1;
    x = std::clamp(x, 0.0, right);
    y = std::clamp(y, 0.0, bottom);
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    // In the last column x1 falls back on x0 instead of leaving the row. There fx is 0, so add
    // drops the second sample and nothing is counted twice.
    const int x1 = std::min(x0 + 1, source.width() - 1);
    const int y1 = std::min(y0 + 1, source.height() - 1);
    // The four weights add up to 1, so each call adds one whole sample to weight_sum. At x = 2.25
    // and a whole y, column 2 gets 0.75, column 3 gets 0.25, and the lower row gets 0 and is
    // skipped.
    add(source, x0, y0, (1 - fx) * (1 - fy));
    add(source, x1, y0, fx * (1 - fy));
    add(source, x0, y1, (1 - fx) * fy);
    add(source, x1, y1, fx * fy);
  }

  // Transparent samples lower the alpha but do not darken the colour. An opaque white and a fully
  // transparent black sample of weight 1 give channel_sum 255 and alpha_weight 1, so the colour
  // stays 255, while alpha is 1 / 2 * 255, rounded to 128.
  void resolve(PixelBuffer& out, int x, int y) const {
    const std::size_t channels = out.format().channels;
    if (channels == 0) return;
    std::uint8_t* p = out.data().data() +
                      (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width()) +
                       static_cast<std::size_t>(x)) * channels;
    for (std::size_t c = 0; c < std::min<std::size_t>(channels, 3); ++c) {
      // With next to no alpha the colour is undefined, so it becomes 0 rather than the result of
      // dividing by about zero.
      p[c] = alpha_weight > 0.000001 ? clamp_byte(std::lround(channel_sum[c] / alpha_weight)) : 0;
    }
    if (channels >= 4) p[3] = weight_sum > 0 ? clamp_byte(std::lround(alpha_weight / weight_sum * 255)) : 255;
  }
};

// Box or tent average of the square of radius r (1 to 32) around (x, y) of the source.
void write_blurred_pixel(PixelBuffer& out, const PixelBuffer& source, int x, int y, int radius, bool tent) {
  // The source must be a separate copy from out, because neighbouring pixels are still read after
  // earlier ones have been written.
  const int r = std::clamp(radius, 1, 32);
  PixelAccum accum;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      // The tent falls off linearly on each axis. For r = 2 an axis has the weights 1, 2, 3, 2, 1,
      // so the centre counts 9, a corner 1 and the whole square 81.
      const double weight = tent ? static_cast<double>((r + 1 - std::abs(dy)) * (r + 1 - std::abs(dx))) : 1.0;
      // Positions outside the image repeat the border pixel, so edge pixels are averaged over the
      // same total weight as inner ones.
      accum.add(source, std::clamp(x + dx, 0, source.width() - 1), std::clamp(y + dy, 0, source.height() - 1), weight);
    }
  }
  accum.resolve(out, x, y);
}

// Calls pixel(p) for the first bytes of every pixel.
template <typename Pixel>
void each_pixel(PixelBuffer& buffer, Pixel pixel) {
  // The callback gets a pointer to the pixel's first channel and must itself stay within the
  // channel count. For an empty buffer count is 0 and it is never called.
  const std::size_t channels = buffer.format().channels;
  const std::size_t count = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
  std::uint8_t* p = buffer.data().data();
  for (std::size_t i = 0; i < count; ++i, p += channels) pixel(p);
}

// Renders the buffer as RGBA8 with fixed settings and copies the result back.
template <typename Render>
void staged(PixelBuffer& buffer, Render render) {
  // Checked before staging, so a grey or empty buffer returns unchanged without reaching the
  // renderer.
  if (!colour_image(buffer)) return;
  stage_rgba_and_render(buffer, render);
}

}  // namespace

void invert_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  // Stopping at three channels leaves alpha alone; a buffer with fewer channels has each of them
  // inverted.
  const std::size_t colours = std::min<std::size_t>(buffer.format().channels, 3);
  each_pixel(buffer, [colours](std::uint8_t* p) {
    for (std::size_t c = 0; c < colours; ++c) p[c] = static_cast<std::uint8_t>(255 - p[c]);
  });
}

void desaturate_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  if (buffer.format().channels < 3) return;
  each_pixel(buffer, [](std::uint8_t* p) {
    // The weights add up to 100, so white stays 255 and no clamp is needed. Division truncates:
    // (200, 100, 50) gives 12450 / 100 = 124.
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>((30 * p[0] + 59 * p[1] + 11 * p[2]) / 100);
  });
}

void sepia_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  if (buffer.format().channels < 3) return;
  each_pixel(buffer, [](std::uint8_t* p) {
    // The inputs are copied first because p[0] and p[1] are overwritten while the later rows still
    // need the old values.
    const int r = p[0];
    const int g = p[1];
    const int b = p[2];
    // The first two rows have weights adding up to 1351 and 1203, so bright pixels overflow a
    // byte: white gives 344 here and is cut to 255. The third row adds up to 937, reaches 238 at
    // most and needs no limit.
    p[0] = static_cast<std::uint8_t>(std::min(255, (393 * r + 769 * g + 189 * b) / 1000));
    p[1] = static_cast<std::uint8_t>(std::min(255, (349 * r + 686 * g + 168 * b) / 1000));
    p[2] = static_cast<std::uint8_t>((272 * r + 534 * g + 131 * b) / 1000);
  });
}

void box_blur_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  if (!colour_image(buffer)) return;
  const PixelBuffer original = buffer;
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x) write_blurred_pixel(buffer, original, x, y, 1, false);
  }
}

void sharpen_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  if (!colour_image(buffer)) return;
  // The left and upper neighbours have already been overwritten when a pixel is computed, so reads
  // go to this copy.
  const PixelBuffer original = buffer;
  const int width = buffer.width();
  const int height = buffer.height();
  const std::size_t channels = buffer.format().channels;
  const std::uint8_t* in = original.data().data();
  std::uint8_t* out = buffer.data().data();
  const auto at = [&](int x, int y, int c) {
    return in[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * channels +
              static_cast<std::size_t>(c)];
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * channels;
      for (int c = 0; c < 3; ++c) {
        // The weights add up to 1, so flat areas keep their value. A centre of 100 among
        // neighbours of 90 gives 500 - 360 = 140. At a border the pixel itself stands in for the
        // missing neighbour.
        const long v = 5L * at(x, y, c) - at(std::max(x - 1, 0), y, c) - at(std::min(x + 1, width - 1), y, c) -
                       at(x, std::max(y - 1, 0), c) - at(x, std::min(y + 1, height - 1), c);
        p[c] = clamp_byte(v);
      }
    }
  }
}

void unsharp_mask_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  if (!colour_image(buffer)) return;
  const PixelBuffer original = buffer;
  // Starts as a copy to get the size and format; write_blurred_pixel then replaces its pixels
  // while reading from original.
  PixelBuffer blurred = buffer;
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x) write_blurred_pixel(blurred, original, x, y, 2, true);
  }
  const std::size_t channels = buffer.format().channels;
  const std::size_t count = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
  const std::uint8_t* o = original.data().data();
  const std::uint8_t* b = blurred.data().data();
  std::uint8_t* out = buffer.data().data();
  for (std::size_t i = 0; i < count * channels; i += channels) {
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = o[i + c] - b[i + c];
      // Differences below 8 keep the original value, so faint texture is not amplified. With o =
      // 100 and b = 91, d is 9 and 27 / 2 truncates to 13, giving 113.
      out[i + c] = std::abs(d) >= 8 ? clamp_byte(o[i + c] + (3 * d) / 2) : o[i + c];
    }
    if (channels >= 4) out[i + 3] = o[i + 3];
  }
}

void gaussian_blur_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  if (!colour_image(buffer)) return;
  // One axis of the kernel, adding up to 16, so the 5 x 5 square adds up to 256 with 36 at the
  // centre. It needs no normalising, since resolve divides by the summed weights.
  static constexpr double kBinomial[5] = {1, 4, 6, 4, 1};
  const PixelBuffer original = buffer;
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x) {
      PixelAccum accum;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          accum.add(original, std::clamp(x + dx, 0, buffer.width() - 1), std::clamp(y + dy, 0, buffer.height() - 1),
                    kBinomial[dy + 2] * kBinomial[dx + 2]);
        }
      }
      accum.resolve(buffer, x, y);
    }
  }
}

void motion_blur_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  if (!colour_image(buffer)) return;
  const PixelBuffer original = buffer;
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x) {
      PixelAccum accum;
      // The positions are whole numbers, so each sample reads a single pixel with weight 1. Near
      // the left and right borders the clamp in add_sample repeats the edge pixel.
      for (int i = -12; i <= 12; ++i) accum.add_sample(original, x + i, y);
      accum.resolve(buffer, x, y);
    }
  }
}

void add_noise_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  staged(buffer, [](const PixelBuffer& staging, Rect rect) {
    return render_add_noise(staging, rect, 12.5, false, false, 1, nullptr);
  });
}

void high_pass_starter(PixelBuffer& buffer) {
  require_8_bit(buffer);
  staged(buffer, [](const PixelBuffer& staging, Rect rect) {
    // The radius of 10.0 equals the default in high_pass_row.
    return render_photoshop_high_pass(staging, rect, 10.0, nullptr);
  });
}

}  // namespace kestro
