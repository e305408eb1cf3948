// The renderer-backed starters: fixed settings handed to the exported renderers.
#include "filters/add_noise.h"
#include "filters/builtin_starters.h"
#include "filters/high_pass_unsharp.h"
#include "filters/iris_blur.h"
#include "filters/lens_blur.h"
#include "filters/median.h"
#include "filters/plastic_wrap.h"
#include "filters/starter_helpers.h"
#include "filters/surface_blur.h"
#include "filters/tilt_shift_blur.h"

namespace kestro {

// Each starter runs one filter with constants and passes null for progress, so none of them
// reports. Most go through staged_starter, whose callback renders a new image from the staging
// buffer and the rectangle it is given. The lens, iris and tilt-shift blurs instead call
// require_8_bit_starter and then hand the caller's buffer itself to an apply function.
void add_noise_starter(PixelBuffer& buffer) {
  staged_starter(buffer, [](const PixelBuffer& staging, Rect rect) {
    return render_add_noise(staging, rect, 12.5, false, false, 1, nullptr);
  });
}

void high_pass_starter(PixelBuffer& buffer) {
  staged_starter(buffer, [](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_high_pass(staging, rect, 10.0, nullptr);
  });
}

void median_starter(PixelBuffer& buffer) {
  staged_starter(buffer, [](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_median(staging, rect, 1.0, nullptr);
  });
}

void dust_and_scratches_starter(PixelBuffer& buffer) {
  staged_starter(buffer, [](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_dust_and_scratches(staging, rect, 1, 0, nullptr);
  });
}

void surface_blur_starter(PixelBuffer& buffer) {
  staged_starter(buffer, [](const PixelBuffer& staging, Rect rect) {
    return render_photoshop_surface_blur(staging, rect, 5.0, 15, nullptr);
  });
}

// The format requirement has to come before the apply call, because that call receives the
// caller's own buffer and no staging buffer stands between them. The iris and tilt-shift starters
// keep the same order.
void lens_blur_starter(PixelBuffer& buffer) {
  require_8_bit_starter(buffer);
  apply_lens_blur_filter(buffer, 15.0, 6, 50, 0, nullptr);
}

void iris_blur_starter(PixelBuffer& buffer) {
  require_8_bit_starter(buffer);
  apply_iris_blur_filter(buffer, 15.0, 50.0, 50.0, 0, 50.0, 40.0, 50.0, nullptr);
}

void tilt_shift_blur_starter(PixelBuffer& buffer) {
  require_8_bit_starter(buffer);
  apply_tilt_shift_blur_filter(buffer, 15.0, 50.0, 50.0, 0, 10.0, 20.0, nullptr);
}

void plastic_wrap_starter(PixelBuffer& buffer) {
  staged_starter(buffer, [](const PixelBuffer& staging, Rect rect) {
    return render_plastic_wrap(staging, rect, 9, 7, 5, nullptr);
  });
}

}  // namespace kestro
