// High Pass and Unsharp Mask: a straight-colour Gaussian (phase 1 of 2), then one pass of
// per-pixel arithmetic (phase 2, stage 2).
#include "filters/high_pass_unsharp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "filters/gaussian_renderers.h"
#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {
namespace {

// The caller's progress narrowed to phase index of 2. A null pointer and a progress without a
// callback both become nullopt, so neither reaches phase_progress.
std::optional<FilterProgress> phase(const FilterProgress* progress, int index) {
  if (progress == nullptr || !progress->callback) return std::nullopt;
  return phase_progress(progress, index, 2);
}

// Points into the optional itself, so the optional must be a named local that outlives each use of
// the pointer; compare_with_blur keeps first and second for this. An empty optional becomes null.
const FilterProgress* pointer(const std::optional<FilterProgress>& progress) {
  return progress ? &*progress : nullptr;
}

// Blurs, then writes every colour channel as combine(image, blurred) and keeps the alpha.
template <typename Combine>
FilterRenderResult compare_with_blur(const FilterRenderResult& image, double radius,
                                     const FilterProgress* progress, bool unsharp_plan,
                                     Combine combine) {
  const std::optional<FilterProgress> first = phase(progress, 0);
  const FilterRenderResult blurred =
      render_straight_gaussian(image, radius, pointer(first), unsharp_plan);
  const std::optional<FilterProgress> second = phase(progress, 1);
  const int width = image.bounds.width;
  const int height = image.bounds.height;
  PixelBuffer out(width, height, PixelFormat::rgba8());
  if (width > 0 && height > 0) {
    const std::uint8_t* src = image.pixels.data().data();
    const std::uint8_t* blur = blurred.pixels.data().data();
    std::uint8_t* dst = out.data().data();
    // One offset serves the image, the blur and the result, so all three must hold packed RGBA
    // rows of the bounds' size.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
      report_filter_progress(pointer(second), y, height, FilterProgressStage::sharpen);
      const std::size_t offset = static_cast<std::size_t>(y) * row_bytes;
      for (std::size_t i = offset; i < offset + row_bytes; i += 4) {
        for (std::size_t c = 0; c < 3; ++c) dst[i + c] = combine(src[i + c], blur[i + c]);
        dst[i + 3] = src[i + 3];
      }
    }
  }
  // Sent outside the size check, so an empty image gets this last report too.
  report_filter_progress(pointer(second), height, height, FilterProgressStage::sharpen);
  return {std::move(out), image.bounds};
}

// Casting an int straight to a byte would wrap, 383 becoming 127; clamping first makes it 255.
std::uint8_t clamp_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

FilterRenderResult render_high_pass(const FilterRenderResult& image, double radius, const FilterProgress* progress) {
  // Equal values give 128, so flat areas turn mid grey. 200 over a blur of 150 gives 178; the
  // extremes, 255 over 0 and 0 over 255, reach 383 and -127 and end as 255 and 0.
  return compare_with_blur(image, radius, progress, false,
                           [](int value, int blurred) { return clamp_byte(value - blurred + 128); });
}

FilterRenderResult render_unsharp_mask(const FilterRenderResult& image, double amount, double radius, int threshold,
                                       const FilterProgress* progress) {
  return compare_with_blur(image, radius, progress, true, [amount, threshold](int value, int blurred) {
    // The cast drops the fraction towards zero, so lighter and darker differences shrink alike.
    // 120 over a blur of 100 at amount 150 gives d = 30.
    const int d = static_cast<int>(static_cast<double>(value - blurred) * amount / 100.0);
    int change = 0;
    // Only the part of d beyond the threshold is applied, so the change grows from zero without a
    // jump. With threshold 5, d = 30 turns 120 into 145, d = -30 turns it into 95, and d = 5
    // leaves it alone.
    if (d > threshold) change = d - threshold;
    if (d < -threshold) change = d + threshold;
    return clamp_byte(value + change);
  });
}

FilterRenderResult render_photoshop_high_pass(const PixelBuffer& source, Rect bounds,
                                              double radius, const FilterProgress* progress) {
  check_render_input(source, bounds, std::isfinite(radius) && radius >= 0.1 && radius <= 1000.0,
                     "Invalid Photoshop High Pass input");
  return render_high_pass({source, bounds}, radius, progress);
}

FilterRenderResult render_photoshop_unsharp_mask(const PixelBuffer& source, Rect bounds,
                                                 double amount, double radius, int threshold,
                                                 const FilterProgress* progress) {
  check_render_input(source, bounds,
                     std::isfinite(amount) && amount >= 1.0 && amount <= 500.0 &&
                         std::isfinite(radius) && radius >= 0.1 && radius <= 1000.0 &&
                         threshold >= 0 && threshold <= 255,
                     "Invalid Photoshop Unsharp Mask input");
  return render_unsharp_mask({source, bounds}, amount, radius, threshold, progress);
}

}  // namespace kestro
