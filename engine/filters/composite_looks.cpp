// The steps of the five composite looks.
#include "filters/composite_looks.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "filters/blur_kernels.h"
#include "filters/kernel_toolkit.h"
#include "filters/tone_kernels.h"

namespace kestro {
namespace {

// Hands out the phase mappers of a look in order.
class LookPhases {
 public:
  // The count must equal the number of next() calls the look makes, or its last step would not
  // fall in the last phase. The progress pointer is kept as it is, so the caller's object must
  // outlive this one.
  LookPhases(const FilterProgress* progress, int count) : progress_(progress), count_(count) {}
  // The listener for the next step, or null when nobody listens.
  const FilterProgress* next() {
    const int phase = next_++;
    if (progress_ == nullptr || !progress_->callback) return nullptr;
    // The returned pointer refers to this one slot, which the next call overwrites. Each step must
    // therefore be done with its listener before the following next() runs.
    current_ = filter_progress_phase(progress_, phase, count_);
    return &*current_;
  }

 private:
  const FilterProgress* progress_;
  int count_;
  int next_ = 0;
  std::optional<FilterProgress> current_;
};

// Runs one registered filter with a single overriding parameter; "sepia" is looked up as
// kestro.filters.sepia.
void child(const FilterRegistry& registry, const char* name, PixelBuffer& target, const FilterInvocation& parent,
           const char* parameter, int value, const FilterProgress* progress) {
  apply_child_filter(registry, std::string("kestro.filters.") + name, target, parent, {{parameter, value}}, progress);
}

}  // namespace

void cinematic_split_tone(PixelBuffer& target, const FilterProgress* progress) {
  each_pixel_by_rows(target, progress, [](std::uint8_t* p) {
    // The sum stays scaled by 100, from 0 to 25500, so the thresholds below are in the same scale.
    const int luma = 30 * p[0] + 59 * p[1] + 11 * p[2];
    const int shadow = luma < 16100 ? 160 - luma / 100 : 0;
    // The two ranges overlap between luma 96 and 160, which blends the tones. Grey 128 has shadow
    // 32 and highlight 32, giving 127, 130, 129 and, after the lift, 145, 142, 147.
    const int highlight = luma >= 9600 ? luma / 100 - 96 : 0;
    const int r = p[0] - shadow / 14 + highlight / 18;
    const int g = p[1] + shadow / 18 + highlight / 30;
    const int b = p[2] + shadow / 11 - highlight / 24;
    // Only the top needs a limit: red loses at most 11 and blue at most 6, less than the 18 added
    // here, and green loses nothing.
    p[0] = static_cast<std::uint8_t>(r >= 237 ? 255 : r + 18);
    p[1] = static_cast<std::uint8_t>(g >= 243 ? 255 : g + 12);
    p[2] = static_cast<std::uint8_t>(b >= 237 ? 255 : b + 18);
  });
}

void vintage_fade_lift(PixelBuffer& target, const PixelBuffer& input, const FilterProgress* progress) {
  const int width = target.width();
  const int height = target.height();
  const std::size_t channels = target.format().channels;
  // The input is walked with the target's channel count and no row stride, so both buffers need
  // the same size and format.
  const std::uint8_t* a = input.data().data();
  std::uint8_t* p = target.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_row_progress(progress, y, height, 0, 0);
    for (int x = 0; x < width; ++x, p += channels, a += channels) {
      // The 50 rounds the division to nearest. With 100 in both buffers the lifted value is 116,
      // and the mix gives 114. A fourth channel is stepped over.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((88 * std::min(255, p[c] + 16) + 12 * a[c] + 50) / 100);
    }
  }
  finish_filter_row_progress(progress, height, 0, 0);
}

void apply_composite_look(CompositeLook look, const FilterRegistry& registry, const FilterInvocation& invocation,
                          PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                          const FilterProgress* progress) {
  switch (look) {
    case CompositeLook::soft_glow: {
      LookPhases phases(progress, 6);
      // The glow is built on a copy so that the overlay below still finds the unblurred image in
      // the target.
      PixelBuffer glow = target;
      apply_builtin_gaussian_blur_filter_pixels(glow, phases.next());
      tint_filter_pixels(glow, 26, 14, -4, phases.next());
      adjust_contrast_filter_pixels(glow, 0.9, 128, phases.next());
      blend_overlay_filter_pixels(target, glow, 38, phases.next());
      tint_filter_pixels(target, 8, 4, 0, phases.next());
      blend_filter_with_original(target, snapshot, amount, phases.next(), 0, 0);
      return;
    }
    case CompositeLook::punchy_color: {
      LookPhases phases(progress, 4);
      adjust_contrast_filter_pixels(target, 1.28, 128, phases.next());
      adjust_saturation_filter_pixels(target, 1.26, phases.next());
      child(registry, "sharpen", target, invocation, "amount", 100, phases.next());
      blend_filter_with_original(target, snapshot, amount, phases.next(), 0, 0);
      return;
    }
    case CompositeLook::noir: {
      LookPhases phases(progress, 5);
      // Grain goes in before the grey conversion and the contrast step, so both act on the grain
      // as well.
      child(registry, "film_grain", target, invocation, "amount", 50, phases.next());
      child(registry, "grayscale", target, invocation, "amount", 100, phases.next());
      adjust_contrast_filter_pixels(target, 1.55, 128, phases.next());
      child(registry, "vignette", target, invocation, "strength", 55, phases.next());
      blend_filter_with_original(target, snapshot, amount, phases.next(), 0, 0);
      return;
    }
    case CompositeLook::cinematic_matte: {
      LookPhases phases(progress, 5);
      adjust_saturation_filter_pixels(target, 0.82, phases.next());
      adjust_contrast_filter_pixels(target, 0.92, 128, phases.next());
      cinematic_split_tone(target, phases.next());
      // The vignette follows the split toning, so it works on toned colours and its darkened
      // corners are not lifted again.
      child(registry, "vignette", target, invocation, "strength", 55, phases.next());
      blend_filter_with_original(target, snapshot, amount, phases.next(), 0, 0);
      return;
    }
    case CompositeLook::vintage_fade: {
      LookPhases phases(progress, 7);
      // Two copies are needed: this one keeps the look's starting pixels for the fade step, when
      // the target has long changed, while the other takes the sepia so that the overlay has an
      // untouched base.
      const PixelBuffer input = target;
      PixelBuffer toned = target;
      child(registry, "sepia", toned, invocation, "amount", 100, phases.next());
      blend_overlay_filter_pixels(target, toned, 45, phases.next());
      adjust_saturation_filter_pixels(target, 0.72, phases.next());
      adjust_contrast_filter_pixels(target, 0.86, 112, phases.next());
      vintage_fade_lift(target, input, phases.next());
      child(registry, "film_grain", target, invocation, "amount", 50, phases.next());
      blend_filter_with_original(target, snapshot, amount, phases.next(), 0, 0);
      return;
    }
  }
}

}  // namespace kestro
