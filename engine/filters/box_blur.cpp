// The Box Blur renderer on the separable box of the blur kernels (a ring of row sums up to
// radius 12, exact running sums beyond).
#include "filters/box_blur.h"

#include <algorithm>
#include <cmath>

#include "filters/blur_kernels.h"
#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {

FilterRenderResult render_box_blur_effect(const FilterRenderResult& image, int radius, const FilterProgress* progress) {
  return render_into_new_buffer(image, FilterProgressStage::convolution, progress, [&](PixelBuffer& out) {
    apply_separable_tent_blur(out, image.pixels, std::clamp(radius, 1, 2000), false, progress);
  });
}

FilterRenderResult render_box_blur(const PixelBuffer& source, Rect bounds, double radius,
                                   const FilterProgress* progress) {
  check_render_input(source, bounds, std::isfinite(radius) && radius >= 1.0 && radius <= 2000.0,
                     "Invalid Box Blur input");
  return render_box_blur_effect({source, bounds}, static_cast<int>(std::floor(radius)), progress);
}

}  // namespace kestro
