// Glowing Edges: tent smoothing, the Sobel gradient of the integer luma, and the glow tinted by
// the image's colours.
#include "filters/edge_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/blur_kernels.h"
#include "filters/kernel_toolkit.h"

namespace kestro {

// Draws the edges of an image as coloured light on black. A working copy, smoothed if asked,
// supplies only the luma for the gradients, while colour and alpha are read from the unsmoothed
// snapshot. The target therefore needs the snapshot's size and channel count, and must not share
// its pixels.
void apply_glowing_edges_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int edge_width, int brightness,
                                   int smoothness, const FilterProgress* progress) {
  const int width = snapshot.width();
  const int height = snapshot.height();
  PixelBuffer working = snapshot;
  // Smoothing counts as a second pass over the rows: at height 100 it reports 0 and 100 of 200,
  // and the edge rows go on from 100. The lower limit keeps the total above zero for an empty
  // image.
  const int total = std::max(1, smoothness > 0 ? 2 * height : height);
  int offset = 0;
  if (smoothness > 0) {
    report_filter_progress(progress, 0, total, FilterProgressStage::convolution);
    // The blur gets no listener because its own reports would not fit this combined total.
    apply_separable_tent_blur(working, snapshot, std::min(smoothness, 12), true, nullptr);
    report_filter_progress(progress, height, total, FilterProgressStage::convolution);
    offset = height;
  }
  const double b = std::clamp(brightness, 0, 300);
  const double e = std::clamp(edge_width, 1, 12);
  const EdgeLuminance luma(working);
  const std::size_t channels = target.format().channels;
  const bool alpha = channels >= 4;
  const std::uint8_t* original = snapshot.data().data();
  std::uint8_t* out = width > 0 && height > 0 ? target.data().data() : nullptr;
  const auto round_byte = [](double v) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255)); };
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, offset + y, total, FilterProgressStage::edges);
    for (int x = 0; x < width; ++x) {
      const auto [gx, gy] = luma.sobel(x, y);
      // Edge width acts as a gain from 1.0 at 1 to 3.75 at 12. Gradients 30 and 40 give 50;
      // brightness 150 and width 3 make it 112.5, rounded to 113.
      const double v = round_byte(std::sqrt(static_cast<double>(gx * gx + gy * gy)) * b / 100 * (0.75 + 0.25 * e));
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * channels;
      // A channel of 0 still receives 35 percent of the glow and one of 255 all of it, so dark
      // areas show their edges too.
      for (std::size_t c = 0; c < 3; ++c) out[i + c] = round_byte((original[i + c] * 0.65 / 255 + 0.35) * v);
      if (alpha) out[i + 3] = original[i + 3];
    }
  }
  report_filter_progress(progress, total, total, FilterProgressStage::edges);
}

}  // namespace kestro
