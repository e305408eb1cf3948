// The Gaussian renderers behind the exported entry points, for the filters that build on them.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"

namespace kestro {

// Blurs colour premultiplied by alpha and the alpha itself; trusts its arguments (an RGBA8
// image whose bounds have the buffer's size). Returns a new buffer at the image's bounds.
FilterRenderResult render_gaussian(const FilterRenderResult& image, double radius,
                                   const FilterProgress* progress);

// The same blur, computed only for the columns first_column .. end_column - 1 (within the
// image): those get the bytes render_gaussian gives them, the others are left 0. For a
// caller that needs part of the result; the rows are still filtered whole.
FilterRenderResult render_gaussian_columns(const FilterRenderResult& image, double radius, int first_column,
                                           int end_column, const FilterProgress* progress);

// Blurs the colour channels as stored and keeps the alpha; High Pass's kernels when
// unsharp_plan is false, Unsharp Mask's when it is true.
FilterRenderResult render_straight_gaussian(const FilterRenderResult& image, double radius,
                                            const FilterProgress* progress, bool unsharp_plan);

// How far along a row or column the blurs above read at this radius (the reach of their line
// plans): a pixel's result depends only on the pixels within this many of it either way.
int gaussian_reach(double radius);
int straight_gaussian_reach(double radius, bool unsharp_plan);

}  // namespace kestro
