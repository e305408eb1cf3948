// The spin blur shared by the Radial Blur renderer, the catalogued filter and its starter.
#include "filters/radial_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/blur_kernels.h"
#include "filters/pixel_accumulator.h"
#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {

double spin_blur_span(int amount) { return std::clamp(amount, 0, 100) * 3.6 * 3.141592653589793 / 180.0; }

// Source and target must be separate buffers of the same size and format, since a pixel's samples
// can lie in rows already written.
void spin_blur(PixelBuffer& target, const PixelBuffer& source, double span, int samples, double center_x,
               double center_y, const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::convolution;
  // The lower limit also keeps the divisor n - 1 below from being 0.
  const int n = std::clamp(samples, 4, 32);
  const int width = source.width();
  const int height = source.height();
  // The rotation of each sample angle, the same for every pixel.
  std::vector<double> cosines(static_cast<std::size_t>(n));
  std::vector<double> sines(static_cast<std::size_t>(n));
  for (int v = 0; v < n; ++v) {
    // Spreads the angles evenly from -span / 2 to span / 2, both ends included: five samples over
    // a span of 1 lie at -0.5, -0.25, 0, 0.25 and 0.5.
    const double theta = (static_cast<double>(v) / (n - 1) - 0.5) * span;
    cosines[static_cast<std::size_t>(v)] = std::cos(theta);
    sines[static_cast<std::size_t>(v)] = std::sin(theta);
  }
  const std::size_t channels = target.format().channels;
  std::uint8_t* out = width > 0 && height > 0 ? target.data().data() : nullptr;
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    for (int x = 0; x < width; ++x) {
      const double dx = x - center_x;
      const double dy = y - center_y;
      FilterPixelAccum accum;
      for (std::size_t v = 0; v < static_cast<std::size_t>(n); ++v) {
        // Rotates the offset from the centre by the sample's angle. A pixel exactly at the centre
        // has offset 0 and so stays sharp, and positions outside the image read its nearest edge.
        filter_accumulate_sample(accum, source, center_x + dx * cosines[v] - dy * sines[v],
                                 center_y + dx * sines[v] + dy * cosines[v]);
      }
      filter_write_accumulated(out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * channels,
                               channels, accum);
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

FilterRenderResult render_radial_blur_effect(const FilterRenderResult& image, int amount, int samples, double center_x,
                                             double center_y, const FilterProgress* progress) {
  return render_into_new_buffer(image, FilterProgressStage::convolution, progress, [&](PixelBuffer& out) {
    spin_blur(out, image.pixels, spin_blur_span(amount), samples, center_x, center_y, progress);
  });
}

FilterRenderResult render_radial_blur(const PixelBuffer& source, Rect bounds, int amount, int samples,
                                      double center_x, double center_y, const FilterProgress* progress) {
  // A centre that is not a number would survive the clamping of sample positions and reach the
  // conversion to int, which is undefined for it.
  check_render_input(source, bounds,
                     amount >= 1 && amount <= 100 && samples >= 4 && samples <= 32 && std::isfinite(center_x) &&
                         std::isfinite(center_y),
                     "Invalid Radial Blur input");
  return render_radial_blur_effect({source, bounds}, amount, samples, center_x, center_y, progress);
}

}  // namespace kestro
