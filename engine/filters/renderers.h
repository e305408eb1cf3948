// The renderers behind the exported entry points, for callers that have checked the values
// themselves (the smart-filter stack): each trusts an RGBA8 image whose bounds have the
// buffer's size and returns a new image at the same bounds.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"

namespace kestro {

FilterRenderResult render_high_pass(const FilterRenderResult& image, double radius, const FilterProgress* progress);
FilterRenderResult render_unsharp_mask(const FilterRenderResult& image, double amount, double radius, int threshold,
                                       const FilterProgress* progress);
FilterRenderResult render_median(const FilterRenderResult& image, double radius, const FilterProgress* progress);
FilterRenderResult render_dust_and_scratches(const FilterRenderResult& image, int radius, int threshold,
                                             const FilterProgress* progress);
FilterRenderResult render_surface_blur(const FilterRenderResult& image, double radius, int threshold,
                                       const FilterProgress* progress);
FilterRenderResult render_plastic_wrap_effect(const FilterRenderResult& image, int highlight_strength, int detail,
                                              int smoothness, const FilterProgress* progress);
FilterRenderResult render_mosaic_effect(const FilterRenderResult& image, int cell_size, const FilterProgress* progress);
FilterRenderResult render_box_blur_effect(const FilterRenderResult& image, int radius, const FilterProgress* progress);
FilterRenderResult render_emboss_effect(const FilterRenderResult& image, int angle, int height, int amount,
                                        const FilterProgress* progress);
FilterRenderResult render_radial_blur_effect(const FilterRenderResult& image, int amount, int samples, double center_x,
                                             double center_y, const FilterProgress* progress);
FilterRenderResult render_add_noise_effect(const FilterRenderResult& image, double amount, bool gaussian,
                                           bool monochromatic, int seed, const FilterProgress* progress);
// The same noise for a part of a larger image whose first pixel is pixel (origin_x, origin_y)
// of that image: each pixel gets the noise of its place in the whole image.
FilterRenderResult render_add_noise_part(const FilterRenderResult& image, int origin_x, int origin_y, double amount,
                                         bool gaussian, bool monochromatic, int seed, const FilterProgress* progress);

}  // namespace kestro
