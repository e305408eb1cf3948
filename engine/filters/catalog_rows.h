// The rows of the built-in catalogue: each builds one filter's entry (category, flags,
// parameters, rules and the built-in executor) afresh.
#pragma once

#include "filters/filter_catalog.h"

namespace kestro {

// Adjustments and colour looks.
FilterCatalogMetadata adjustment_amount_row();  // invert, grayscale, desaturate and the auto filters
FilterCatalogMetadata brightness_contrast_row();
FilterCatalogMetadata threshold_row();
FilterCatalogMetadata posterize_row();
FilterCatalogMetadata soft_glow_row();
FilterCatalogMetadata punchy_color_row();
FilterCatalogMetadata noir_row();
FilterCatalogMetadata cinematic_matte_row();
FilterCatalogMetadata vintage_fade_row();
FilterCatalogMetadata sepia_row();
FilterCatalogMetadata vignette_row();

// Blur and sharpen.
FilterCatalogMetadata box_blur_row();
FilterCatalogMetadata sharpen_row();
FilterCatalogMetadata unsharp_mask_row();
FilterCatalogMetadata gaussian_blur_row();
FilterCatalogMetadata motion_blur_row();
FilterCatalogMetadata radial_blur_row();
FilterCatalogMetadata high_pass_row();
FilterCatalogMetadata surface_blur_row();
FilterCatalogMetadata lens_blur_row();
FilterCatalogMetadata iris_blur_row();
FilterCatalogMetadata tilt_shift_blur_row();

// Distort, noise, pixelate, stylize, render and artistic.
FilterCatalogMetadata edge_detect_row();
FilterCatalogMetadata emboss_row();
FilterCatalogMetadata glowing_edges_row();
FilterCatalogMetadata twirl_row();
FilterCatalogMetadata wave_row();
FilterCatalogMetadata pinch_bloat_row();
FilterCatalogMetadata clouds_row();
FilterCatalogMetadata pixelate_row();
FilterCatalogMetadata color_halftone_row();
FilterCatalogMetadata film_grain_row();
FilterCatalogMetadata add_noise_row();
FilterCatalogMetadata median_row();
FilterCatalogMetadata dust_and_scratches_row();
FilterCatalogMetadata plastic_wrap_row();

}  // namespace kestro
