// High Pass and Unsharp Mask on layer buffers through their renderers.
#include "filters/detail_kernels.h"

#include "filters/high_pass_unsharp.h"
#include "filters/kernel_toolkit.h"

namespace kestro {
namespace {

bool renderable(const PixelBuffer& buffer, const FilterProgress* progress) {
  if (buffer.format().channels >= 3 && !buffer.empty()) return true;
  report_filter_progress(progress, 1, 1, FilterProgressStage::sharpen);
  return false;
}

}  // namespace

void apply_high_pass_filter_pixels(PixelBuffer& buffer, double radius, const FilterProgress* progress) {
  if (!renderable(buffer, progress)) return;
  stage_rgba_and_render(buffer, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_high_pass(staging, rect, radius, progress);
  });
}

void apply_unsharp_mask_to_pixels(PixelBuffer& target, const PixelBuffer&, double amount,
                                  double radius, int threshold, const FilterProgress* progress) {
  if (!renderable(target, progress)) return;
  stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_unsharp_mask(staging, rect, amount, radius, threshold, progress);
  });
}

}  // namespace kestro
