// Emboss: the bilinear luma, the relief kernel of the catalogued filter (any 8-bit buffer of
// three or more channels) and the renderer on it.
#include "filters/emboss.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/edge_kernels.h"
#include "filters/pixel_accumulator.h"
#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {
// Turns an image into a grey relief by comparing the luma on both sides of each pixel.
// render_emboss checks the values and passes them to render_emboss_effect, which copies the image
// and lets apply_emboss_to_pixels write into the copy while reading the original. BilinearLuma
// supplies the samples; it keeps a pointer to the image's bytes and no copy, so that image must
// stay alive and unchanged while it is in use.
BilinearLuma::BilinearLuma(const PixelBuffer& image)
    : bytes_(image.data().data()), width_(image.width()), height_(image.height()), channels_(image.format().channels) {}

double BilinearLuma::at(double x, double y) const {
  // The fractions weight the right column and the lower row; when both are 0 the result is the
  // luma of the first corner alone.
  const BilinearCell c = bilinear_cell(x, y, width_, height_);
  return (1 - c.fy) * ((1 - c.fx) * luma(c.x0, c.y0) + c.fx * luma(c.x1, c.y0)) +
         c.fy * ((1 - c.fx) * luma(c.x0, c.y1) + c.fx * luma(c.x1, c.y1));
}

int BilinearLuma::luma(int x, int y) const {
  const std::uint8_t* p =
      bytes_ + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * channels_;
  // The division drops the remainder before any interpolation: pure red gives 7650 / 100, so 76.
  return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100;
}

void apply_emboss_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int angle, int height, int amount,
                            const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::emboss;
  const int h = std::clamp(height, 1, 100);
  const int k = std::clamp(amount, 0, 500);
  const double theta = angle * 3.141592653589793 / 180.0;
  // Angle 0 puts the ahead point to the right, and angle 90 puts it above the pixel.
  const double dx = std::cos(theta) * h;
  const double dy = -std::sin(theta) * h;  // image y grows downwards
  const int rows = snapshot.height();
  const int columns = snapshot.width();
  const std::size_t channels = target.format().channels;
  const BilinearLuma luma(snapshot);
  std::uint8_t* out = rows > 0 && columns > 0 ? target.data().data() : nullptr;
  for (int y = 0; y < rows; ++y) {
    report_filter_progress(progress, y, rows, kStage);
    for (int x = 0; x < columns; ++x) {
      const double behind = luma.at(x - dx, y - dy);
      const double ahead = luma.at(x + dx, y + dy);
      // Equal samples give the neutral 128. With 150 behind, 100 ahead and amount 200 the result
      // is 228; larger differences or amounts can leave the byte range, hence the clamp.
      const auto grey = static_cast<std::uint8_t>(std::clamp<long>(std::lround((behind - ahead) * k / 100 + 128), 0, 255));
      std::uint8_t* p = out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)) * channels;
      // Only three channels are written, so a fourth keeps what the target already held.
      p[0] = p[1] = p[2] = grey;
    }
  }
  report_filter_progress(progress, rows, rows, kStage);
}

FilterRenderResult render_emboss_effect(const FilterRenderResult& image, int angle, int height, int amount,
                                        const FilterProgress* progress) {
  if (image.pixels.empty()) {
    report_filter_progress(progress, 1, 1, FilterProgressStage::emboss);
    return image;
  }
  // The copy carries the bounds and alpha over, and keeps the samples from reading pixels already
  // turned grey.
  FilterRenderResult out = image;
  apply_emboss_to_pixels(out.pixels, image.pixels, angle, height, amount, progress);
  return out;
}

FilterRenderResult render_emboss(const PixelBuffer& source, Rect bounds, int angle, int height, int amount,
                                 const FilterProgress* progress) {
  // The check is narrower than the kernel's clamps: an amount of 0 is refused here, while the
  // kernel accepts it and yields flat grey.
  check_render_input(source, bounds,
                     angle >= -360 && angle <= 360 && height >= 1 && height <= 100 && amount >= 1 && amount <= 500,
                     "Invalid Emboss input");
  return render_emboss_effect({source, bounds}, angle, height, amount, progress);
}

}  // namespace kestro
