// Twirl, Wave and Pinch/Bloat: backward mapping into the snapshot, nearest pixels for Twirl,
// accumulated bilinear samples for the other two.
#include "filters/distortion_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/pixel_accumulator.h"

namespace kestro {
namespace {

// Moves pixels by asking, for each target pixel, which snapshot point it should show.
// each_target_pixel drives the rows, the reports and the output pointer, and each kernel supplies
// a callback that finds the source point and writes the result. Twirl and Pinch/Bloat share
// circle_geometry and skip pixels outside the circle, so the target must already hold the image
// when they are called. The snapshot has to be a separate buffer, since pixels written earlier
// would otherwise be read again as source.
constexpr double kPi = 3.141592653589793;

// The centre in pixels and the effect radius of Twirl and Pinch/Bloat.
struct CircleGeometry {
  double cx;
  double cy;
  double radius;
};

CircleGeometry circle_geometry(const PixelBuffer& image, int radius, double center_x, double center_y) {
  const int width = image.width();
  const int height = image.height();
  // In a 201 by 101 image, centre 50, 50 and radius 50 give the point 100, 50 and a radius of
  // 25.25 pixels. The radius is at least 1 because the kernels divide by it.
  return {std::clamp(center_x, 0.0, 100.0) * (width < 2 ? 0 : width - 1) / 100.0,
          std::clamp(center_y, 0.0, 100.0) * (height < 2 ? 0 : height - 1) / 100.0,
          std::max(1.0, std::clamp(radius, 1, 100) * (std::min(width, height) * 0.5) / 100.0)};
}

// Calls pixel(x, y, out) for every pixel of the target row by row with the stage's reports.
template <typename Pixel>
void each_target_pixel(PixelBuffer& target, FilterProgressStage stage, const FilterProgress* progress, Pixel pixel) {
  const int width = target.width();
  const int height = target.height();
  const std::size_t channels = target.format().channels;
  // An empty target never has its data pointer taken; the closing report is still sent.
  std::uint8_t* out = width > 0 && height > 0 ? target.data().data() : nullptr;
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, stage);
    // The pointer advances in the loop header, so a callback may return early without shifting
    // later pixels.
    for (int x = 0; x < width; ++x, out += channels) pixel(x, y, out);
  }
  report_filter_progress(progress, height, height, stage);
}

}  // namespace

void apply_twirl_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int angle, int radius, double center_x,
                           double center_y, const FilterProgress* progress) {
  const CircleGeometry circle = circle_geometry(snapshot, radius, center_x, center_y);
  // The sign is reversed because the source point is turned, not the content.
  const double theta = std::clamp(angle, -720, 720) * kPi / -180.0;
  const int width = snapshot.width();
  const int height = snapshot.height();
  const std::size_t channels = snapshot.format().channels;
  const std::uint8_t* in = snapshot.data().data();
  each_target_pixel(target, FilterProgressStage::twirl, progress, [&](int x, int y, std::uint8_t* out) {
    const double dx = x - circle.cx;
    const double dy = y - circle.cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > circle.radius) return;
    const double t = 1 - r / circle.radius;
    // The turn fades with the square of the distance left to the rim: at half the radius an angle
    // of 90 turns the source by 22.5 degrees.
    const double phi = std::atan2(dy, dx) + theta * (t * t);
    // A circle near the border can reach outside the image, so the source is held to the nearest
    // edge pixel.
    const long sx = std::clamp<long>(std::lround(circle.cx + r * std::cos(phi)), 0, width - 1);
    const long sy = std::clamp<long>(std::lround(circle.cy + r * std::sin(phi)), 0, height - 1);
    std::memcpy(out, in + (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)) * channels,
                channels);
  });
}

void apply_wave_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amplitude, int wavelength, int phase,
                          const FilterProgress* progress) {
  const double p = std::clamp(phase, 0, 360) * kPi / 180.0;
  // The lower limit of 4 also keeps the divisor from being zero.
  const double k = 2 * kPi / std::clamp(wavelength, 4, 999);
  const double a = std::clamp(amplitude, 0, 999);
  const std::size_t channels = target.format().channels;
  each_target_pixel(target, FilterProgressStage::distortion, progress, [&](int x, int y, std::uint8_t* out) {
    FilterPixelAccum accum;
    // The extra quarter turn puts the vertical wave ahead of the sideways one: with amplitude 10
    // and phase 0, the top left pixel shifts 0 sideways and 5 down.
    filter_accumulate_sample(accum, snapshot, x + a * std::sin(y * k + p), y + 0.5 * a * std::sin(x * k + p + kPi / 2));
    filter_write_accumulated(out, channels, accum);
  });
}

void apply_pinch_bloat_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount, int radius,
                                 double center_x, double center_y, const FilterProgress* progress) {
  const CircleGeometry circle = circle_geometry(snapshot, radius, center_x, center_y);
  // A positive amount makes this negative and so brings the sample point nearer the centre. With
  // amount 100 and radius 40, a pixel 20 from the centre samples at 16.25.
  const double s = std::clamp(amount, -100, 100) / -100.0;
  const std::size_t channels = target.format().channels;
  each_target_pixel(target, FilterProgressStage::distortion, progress, [&](int x, int y, std::uint8_t* out) {
    const double dx = x - circle.cx;
    const double dy = y - circle.cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    // The centre pixel is left alone because the scale below divides by its distance.
    if (r <= 0.0001 || r > circle.radius) return;
    const double fall = 1 - r / circle.radius;
    const double moved = std::clamp((1 + s * 0.75 * (fall * fall)) * r, 0.0, circle.radius);
    const double f = moved / r;
    FilterPixelAccum accum;
    filter_accumulate_sample(accum, snapshot, circle.cx + dx * f, circle.cy + dy * f);
    filter_write_accumulated(out, channels, accum);
  });
}

}  // namespace kestro
