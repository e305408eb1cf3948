// The neighbourhood, distortion and composite starters: they read neighbouring pixels of a
// copy of the input, move pixels or chain other starters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/blur_kernels.h"
#include "filters/builtin_starters.h"
#include "filters/edge_kernels.h"
#include "filters/inline_filters.h"
#include "filters/pixel_accumulator.h"
#include "filters/starter_helpers.h"
#include "filters/tone_kernels.h"

namespace kestro {
namespace {

// Gives an 8-bit image one of a set of fixed looks, in place. Nearly every starter hands its work
// to colour_starter, which checks the depth, passes over images it can't colour, and lends a copy
// of the input to those that ask for one. Kernels read that copy while they write the buffer;
// reading the buffer itself would feed already changed pixels into their neighbours. Composite
// starters call other starters in turn, and each of those takes a new copy of what the buffer
// holds by then, so the order of the calls shapes the result.
constexpr double kPi = 3.141592653589793;

// Halves round away from zero, so 127.5 gives 128. The clamp has to come before the cast, or 256
// would wrap to 0.
std::uint8_t round_byte(double value) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255)); }

// Writes every pixel of the buffer as sample(x, y, accum) accumulated it.
template <typename Sample>
void resample(PixelBuffer& buffer, Sample sample) {
  const std::size_t channels = buffer.format().channels;
  // The pointer runs on from row to row without a reset, which relies on rows stored without
  // padding.
  std::uint8_t* out = buffer.data().data();
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x, out += channels) {
      // A new accumulator for each pixel keeps the samples of the previous one out of its average.
      FilterPixelAccum accum;
      sample(x, y, accum);
      filter_write_accumulated(out, channels, accum);
    }
  }
}

// The circle the twirl and pinch starters move pixels within: around the image's centre, half
// its shorter side (at least 1) across.
struct CentreCircle {
  double cx;
  double cy;
  double radius;
};

// Calls visit(out, circle, dx, dy, d) for each pixel within the centre circle, with the pixel's
// bytes, its offset from the centre and its distance from it; the other pixels stay.
template <typename Visit>
void each_pixel_in_centre_circle(PixelBuffer& buffer, Visit visit) {
  const int width = buffer.width();
  const int height = buffer.height();
  // The centre lies between pixels when a side is even: 6 x 4 pixels give centre (2.5, 1.5) and
  // radius 2.
  const CentreCircle circle{(width - 1) * 0.5, (height - 1) * 0.5, std::max(1.0, std::min(width, height) * 0.5)};
  const std::size_t channels = buffer.format().channels;
  std::uint8_t* out = buffer.data().data();
  for (int y = 0; y < height; ++y) {
    // The pointer advances for pixels outside the circle too, so that it stays in step with x and
    // y.
    for (int x = 0; x < width; ++x, out += channels) {
      const double dx = x - circle.cx;
      const double dy = y - circle.cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d <= circle.radius) visit(out, circle, dx, dy, d);
    }
  }
}

}  // namespace

void soft_glow_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] {
    // The blur, tint and lower contrast go to this copy only; the buffer keeps the sharp image
    // until the copy is overlaid on it.
    PixelBuffer glow = buffer;
    gaussian_blur_starter(glow);
    tint_filter_pixels(glow, 26, 14, -4, nullptr);
    starter_adjust_contrast(glow, 0.9f, 128);
    blend_overlay_filter_pixels(buffer, glow, 38, nullptr);
    tint_filter_pixels(buffer, 8, 4, 0, nullptr);
  });
}

void punchy_color_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] {
    starter_adjust_contrast(buffer, 1.28f, 128);
    starter_adjust_saturation(buffer, 1.26f);
    // Sharpening comes last and takes its own copy, so it works on the toned colours and not on
    // the input.
    sharpen_starter(buffer);
  });
}

void box_blur_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    for (int y = 0; y < buffer.height(); ++y) {
      // Radius 1 without the tent gives the 3 x 3 pixels around (x, y) equal weights.
      for (int x = 0; x < buffer.width(); ++x) write_blurred_pixel(buffer, original, x, y, 1, false);
    }
  });
}

void sharpen_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    // 5c minus the four neighbours is the sharpen filter at amount 100.
    sharpen_filter_pixels(buffer, original, 100, nullptr);
  });
}

void unsharp_mask_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    // Copying the buffer only provides the size and format, as the loop below writes each pixel
    // from the original.
    PixelBuffer blurred = buffer;
    for (int y = 0; y < buffer.height(); ++y) {
      for (int x = 0; x < buffer.width(); ++x) write_blurred_pixel(blurred, original, x, y, 2, true);
    }
    const std::size_t channels = buffer.format().channels;
    const std::size_t count = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
    const std::uint8_t* o = original.data().data();
    const std::uint8_t* b = std::as_const(blurred).data().data();
    std::uint8_t* out = buffer.data().data();
    for (std::size_t i = 0; i < count * channels; i += channels) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int d = o[i + c] - b[i + c];
        // Differences below 8 leave the original value, so faint texture isn't amplified. With 100
        // over a blurred 90, d is 10 and the result 115; the integer division drops the fraction,
        // so d = -9 takes away 13.
        out[i + c] = std::abs(d) >= 8 ? static_cast<std::uint8_t>(std::clamp(o[i + c] + (3 * d) / 2, 0, 255)) : o[i + c];
      }
      if (channels >= 4) out[i + 3] = o[i + 3];
    }
  });
}

void gaussian_blur_starter(PixelBuffer& buffer) {
  // Only the depth is checked here, not the channel count or size, so the kernel also receives
  // buffers that colour_starter would pass over.
  require_8_bit_starter(buffer);
  apply_builtin_gaussian_blur_filter_pixels(buffer, nullptr);
}

void motion_blur_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    resample(buffer, [&](int x, int y, FilterPixelAccum& accum) {
      // Takes 25 samples along the row, 12 to either side of the pixel and the pixel itself.
      for (int i = -12; i <= 12; ++i) filter_accumulate_sample(accum, original, x + i, y);
    });
  });
}

void radial_blur_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    spin_blur(buffer, original, 2.199114857512855, 16, (buffer.width() - 1) * 0.5, (buffer.height() - 1) * 0.5, nullptr);
  });
}

void edge_detect_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    // The Sobel magnitude rounded is the Edge Detect filter at strength 100: a whole-number
    // square root is never within rounding of a half.
    edge_detect_filter_pixels(buffer, original, 100, nullptr);
  });
}

void emboss_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    const BilinearLuma luma(original);
    const double right = std::max(buffer.width(), 1) - 1;
    const double bottom = std::max(buffer.height(), 1) - 1;
    const std::size_t channels = buffer.format().channels;
    std::uint8_t* p = buffer.data().data();
    for (int y = 0; y < buffer.height(); ++y) {
      for (int x = 0; x < buffer.width(); ++x, p += channels) {
        // Only the upper limit is needed here, since x and y plus the offset can't be negative;
        // the opposite sample below needs both.
        const double a = luma.at(std::min(x + 1.414213562373095, right), std::min(y + 1.4142135623730951, bottom));
        const double b = luma.at(std::clamp(x - 1.414213562373095, 0.0, right), std::clamp(y - 1.4142135623730951, 0.0, bottom));
        // Flat areas come out as 128, and a luma 20 higher at the lower right than at the upper
        // left gives 148. Alpha isn't written and stays.
        p[0] = p[1] = p[2] = round_byte((a - b) * 100 / 100 + 128);
      }
    }
  });
}

void glowing_edges_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    edge_detect_starter(buffer);
    const std::size_t channels = buffer.format().channels;
    const std::size_t count = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
    const std::uint8_t* o = original.data().data();
    std::uint8_t* out = buffer.data().data();
    for (std::size_t i = 0; i < count * channels; i += channels) {
      // Read before the loop below overwrites this byte with the glowing colour.
      const int e = out[i];
      const double glow = e >= 128 ? 255 : 2 * e;
      // The original colour scales the glow between 35 and 100 percent. With e = 100 the glow is
      // 200, so a channel of 255 gives 200 and one of 0 gives 70; where e is 0 the pixel turns
      // black.
      for (std::size_t c = 0; c < 3; ++c) out[i + c] = round_byte((o[i + c] * 0.65 / 255 + 0.35) * glow);
      if (channels >= 4) out[i + 3] = o[i + 3];
    }
  });
}

void twirl_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    const int width = buffer.width();
    const int height = buffer.height();
    const std::size_t channels = buffer.format().channels;
    const std::uint8_t* in = original.data().data();
    each_pixel_in_centre_circle(buffer, [&](std::uint8_t* out, const CentreCircle& circle, double dx, double dy, double d) {
      const double t = 1 - d / circle.radius;
      // The turn fades with the square of t: none at the rim, a quarter of kPi halfway in and
      // nearly kPi beside the centre.
      const double f = std::atan2(dy, dx) + t * -kPi * t;
      const long sx = std::clamp<long>(std::lround(circle.cx + d * std::cos(f)), 0, width - 1);
      const long sy = std::clamp<long>(std::lround(circle.cy + d * std::sin(f)), 0, height - 1);
      // Copies the nearest original pixel whole, alpha included, without blending.
      std::memcpy(out, in + (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)) * channels,
                  channels);
    });
  });
}

void wave_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    resample(buffer, [&](int x, int y, FilterPixelAccum& accum) {
      // The shifts repeat every 48 pixels. Row 12 reads 12 columns to the right; column 0 reads 6
      // rows down and column 24 reads 6 rows up.
      filter_accumulate_sample(accum, original, x + 12 * std::sin(y * 0.1308996938995747),
                               y + std::sin(x * 0.1308996938995747 + 1.5707963267948966) * 12 * 0.5);
    });
  });
}

void pinch_bloat_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    const std::size_t channels = buffer.format().channels;
    each_pixel_in_centre_circle(buffer, [&](std::uint8_t* out, const CentreCircle& circle, double dx, double dy, double d) {
      // The offsets below are divided by d, so a pixel on the centre keeps its value.
      if (d <= 0.0001) return;
      const double fall = 1 - d / circle.radius;
      // Samples lie nearer the centre than the pixel, which enlarges the middle, and the pull
      // fades to nothing at the rim. With radius 100 and d = 50, fall is 0.5 and s about 46.7.
      const double s = std::clamp((fall * fall * -0.35 * 0.75 + 1) * d, 0.0, circle.radius);
      FilterPixelAccum accum;
      filter_accumulate_sample(accum, original, circle.cx + dx * s / d, circle.cy + dy * s / d);
      filter_write_accumulated(out, channels, accum);
    });
  });
}

void pixelate_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    mosaic_cells(buffer, original, 4, nullptr);
  });
}

}  // namespace kestro
