// Plastic Wrap in five phases: colour extension, luminance, row smoothing, column smoothing
// with the detail mix, shading. All integer arithmetic.
#include "filters/plastic_wrap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {
namespace {

// Treats the brightness of an RGBA image as a height map and lights its slopes. The checked entry
// point passes its values to the effect method, which returns the image unchanged if it gets no
// colour extension. Otherwise luminance is smoothed along rows, then along columns, and the result
// is mixed with the unsmoothed luminance to form the relief. Shading starts only when the relief
// is complete, because each pixel reads its neighbours on all four sides, and it is applied to a
// copy of the input.
constexpr FilterProgressStage kStage = FilterProgressStage::rows;

// Box of n = 2 radius + 1 taps along a line of `count` values `step` apart, edges clamped,
// rounded (sum + n / 2) / n.
void box_line(const std::uint16_t* in, std::uint16_t* out, int count, std::size_t step, int radius) {
  const int n = 2 * radius + 1;
  const auto at = [&](int i) -> int { return in[static_cast<std::size_t>(std::clamp(i, 0, count - 1)) * step]; };
  int sum = 0;
  for (int j = -radius; j <= radius; ++j) sum += at(j);
  for (int i = 0; i < count; ++i) {
    out[static_cast<std::size_t>(i) * step] = static_cast<std::uint16_t>((sum + n / 2) / n);
    sum += at(i + radius + 1) - at(i - radius);
  }
}

}  // namespace

FilterRenderResult render_plastic_wrap_effect(const FilterRenderResult& image, int highlight_strength, int detail,
                                              int smoothness, const FilterProgress* progress) {
  const std::optional<TransparentColorExtension> extension = visible_color_extension(image, progress, 5);
  if (!extension) return image;
  const int width = image.bounds.width;
  const int height = image.bounds.height;
  // The product is formed in 64 bits, as 50000 x 50000 would already overflow a 32-bit int.
  const std::int64_t count = std::int64_t{width} * height;
  if (count < 0) throw std::overflow_error("Plastic Wrap working buffer overflow");
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::uint16_t> luminance(static_cast<std::size_t>(count));
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(count));
  std::vector<std::uint16_t> relief(static_cast<std::size_t>(count));
  const std::uint8_t* in = image.pixels.data().data();

  const RendererPhase luminance_phase(progress, 1, 5);
  for (int y = 0; y < height; ++y) {
    report_filter_progress(luminance_phase.get(), y, height, kStage);
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::size_t from = in[i * 4 + 3] == 0 && !extension->nearest_visible.empty() ? extension->nearest_visible[i] : i;
      const int r = in[from * 4];
      const int g = in[from * 4 + 1];
      const int b = in[from * 4 + 2];
      // The weights add up to 256, so white stays exactly 255 after the shift.
      const int luma = (77 * r + 150 * g + 29 * b + 128) >> 8;
      luminance[i] = static_cast<std::uint16_t>((luma * in[i * 4 + 3] + 127) / 255);
    }
  }
  report_filter_progress(luminance_phase.get(), height, height, kStage);

  // Three smoothness steps share a radius: 1 to 3 give 1, 4 to 6 give 2, and 13 to 15 give 5.
  const int radius = (smoothness - 1) / 3 + 1;
  const RendererPhase row_phase(progress, 2, 5);
  for (int y = 0; y < height; ++y) {
    report_filter_progress(row_phase.get(), y, height, kStage);
    box_line(luminance.data() + y * w, rows.data() + y * w, width, 1, radius);
  }
  report_filter_progress(row_phase.get(), height, height, kStage);

  const RendererPhase column_phase(progress, 3, 5);
  for (int x = 0; x < width; ++x) {
    report_filter_progress(column_phase.get(), x, width, kStage);
    box_line(rows.data() + x, relief.data() + x, height, w, radius);
    for (int y = 0; y < height; ++y) {
      const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
      // The column pass for x has finished and reads only rows, so relief can be overwritten here.
      // Detail 15 keeps just the unsmoothed luminance; with detail 5, a smoothed 100 and a
      // luminance of 160 give 1807 / 15 = 120.
      relief[i] = static_cast<std::uint16_t>((relief[i] * (15 - detail) + luminance[i] * detail + 7) / 15);
    }
  }
  report_filter_progress(column_phase.get(), width, width, kStage);

  FilterRenderResult out = image;
  std::uint8_t* bytes = out.pixels.data().data();
  const auto s = [&](int x, int y) -> int { return relief[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]; };
  const RendererPhase shading_phase(progress, 4, 5);
  for (int y = 0; y < height; ++y) {
    report_filter_progress(shading_phase.get(), y, height, kStage);
    for (int x = 0; x < width; ++x) {
      // At the borders the missing neighbour is replaced by the pixel itself, so the slope there
      // spans one pixel instead of two.
      const int hx = s(std::min(x + 1, width - 1), y) - s(std::max(x - 1, 0), y);
      const int vy = s(x, std::min(y + 1, height - 1)) - s(x, std::max(y - 1, 0));
      // Positive where the relief falls towards the right or the bottom, so those slopes are
      // brightened and the opposite ones darkened.
      const int light = -(3 * hx + 4 * vy);
      const int shade = std::clamp(light / 3, -112, 112);
      const int edge = std::min(255, 8 * (std::abs(hx) + std::abs(vy)));
      const int glare = std::min(255, edge + std::max(light, 0));
      // Multiplying by 21846 and shifting by 16 divides by 3, so this is about (glare² / 255 + 2
      // glare) / 3. It keeps 0 and 255 and lowers the middle: 128 becomes 107.
      const int curve = ((((glare * glare + 127) / 255) + 2 * glare + 1) * 21846) >> 16;
      // With hx = -10 and vy = 0, light is 30, shade 10, glare 110 and curve 89; strength 10 then
      // gives k = 45.
      const int k = (curve * highlight_strength + 10) / 20;
      std::uint8_t* p = bytes + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
      for (int c = 0; c < 3; ++c) {
        const int c1 = std::clamp(p[c] + shade, 0, 255);
        // Moves the shaded value towards white by k / 255 of the remaining distance. In the same
        // example a channel of 100 is shaded to 110 and ends at 136.
        p[c] = static_cast<std::uint8_t>(std::min(255, c1 + ((255 - c1) * k + 127) / 255));
      }
    }
  }
  report_filter_progress(shading_phase.get(), height, height, kStage);
  return out;
}

FilterRenderResult render_plastic_wrap(const PixelBuffer& source, Rect bounds, int highlight_strength, int detail,
                                       int smoothness, const FilterProgress* progress) {
  // The ranges matter to the arithmetic further on: a detail above 15 would give the smoothed
  // relief a negative weight.
  check_render_input(source, bounds,
                     highlight_strength >= 0 && highlight_strength <= 20 && detail >= 1 && detail <= 15 &&
                         smoothness >= 1 && smoothness <= 15,
                     "Invalid Plastic Wrap input");
  return render_plastic_wrap_effect({source, bounds}, highlight_strength, detail, smoothness, progress);
}

}  // namespace kestro
