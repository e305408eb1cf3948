// The renderer-backed detail kernels on layer buffers.
#include "filters/detail_kernels.h"

#include "filters/high_pass_unsharp.h"
#include "filters/kernel_toolkit.h"
#include "filters/median.h"
#include "filters/plastic_wrap.h"
#include "filters/surface_blur.h"

namespace kestro {
namespace {

// Runs six detail filters on layer buffers along one path. Each wrapper first asks renderable(),
// then gives stage_rgba_and_render a lambda that calls its renderer on the staged pixels with the
// filter's own values. When renderable() returns false it has already sent the closing report, so
// the wrapper just returns and leaves the buffer as it was. The lambdas capture arguments by
// reference and are valid only during the wrapper's call.
bool renderable(const PixelBuffer& buffer, const FilterProgress* progress, FilterProgressStage early) {
  if (buffer.format().channels >= 3 && !buffer.empty()) return true;
  report_filter_progress(progress, 1, 1, early);
  return false;
}

// These stages serve only the early report; the renderers receive the progress object and no stage
// from here.
constexpr FilterProgressStage kSharpen = FilterProgressStage::sharpen;
constexpr FilterProgressStage kRows = FilterProgressStage::rows;

}  // namespace

void apply_high_pass_filter_pixels(PixelBuffer& buffer, double radius, const FilterProgress* progress) {
  if (!renderable(buffer, progress, kSharpen)) return;
  stage_rgba_and_render(buffer, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_high_pass(staging, rect, radius, progress);
  });
}

// The mask is worked out from the target's current pixels, so they must still hold the image to be
// sharpened when this is called.
void apply_unsharp_mask_to_pixels(PixelBuffer& target, const PixelBuffer&, double amount, double radius,
                                  int threshold, const FilterProgress* progress) {
  if (!renderable(target, progress, kSharpen)) return;
  stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_unsharp_mask(staging, rect, amount, radius, threshold, progress);
  });
}

void apply_median_filter_pixels(PixelBuffer& buffer, double radius, const FilterProgress* progress) {
  if (!renderable(buffer, progress, kRows)) return;
  stage_rgba_and_render(buffer, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_median(staging, rect, radius, progress);
  });
}

void apply_dust_and_scratches_filter_pixels(PixelBuffer& buffer, int radius, int threshold,
                                            const FilterProgress* progress) {
  if (!renderable(buffer, progress, kRows)) return;
  // What the lambda returns is the rendered image that gets written back to the buffer.
  stage_rgba_and_render(buffer, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_dust_and_scratches(staging, rect, radius, threshold, progress);
  });
}

void apply_surface_blur_filter_pixels(PixelBuffer& buffer, double radius, int threshold,
                                      const FilterProgress* progress) {
  if (!renderable(buffer, progress, kRows)) return;
  stage_rgba_and_render(buffer, [&](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_surface_blur(staging, rect, radius, threshold, progress);
  });
}

// Strength, detail and smoothness are passed on unclamped, so a caller must keep them within the
// renderer's ranges.
void apply_plastic_wrap_filter_pixels(PixelBuffer& buffer, int highlight_strength, int detail, int smoothness,
                                      const FilterProgress* progress) {
  if (!renderable(buffer, progress, kRows)) return;
  stage_rgba_and_render(buffer, [&](const PixelBuffer& staging, Rect rect) {
    return render_plastic_wrap(staging, rect, highlight_strength, detail, smoothness, progress);
  });
}

}  // namespace kestro
