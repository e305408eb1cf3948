// The soft round dabs of the retouching brushes and of mask painting: where the dabs of a
// stroke fall and how strongly each reaches the pixels around it.
#pragma once

#include <functional>
#include <span>
#include <utility>

#include "model/export.h"
#include "model/rect.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// Receives one pixel of one dab: its column and row in the walked area, the dab's falloff
// there (0..1) and the selection coverage of the pixel (1 without a selection hook).
using SoftDabVisit = std::function<void(int column, int row, double falloff, float coverage)>;

// Walks the dabs of a stroke through `points` (document coordinates): one at the first
// point, then along each segment dabs every max(1, 0.3 r) pixels, the segment's end included
// and its start not repeated, with r = brush_radius(options.size). A dab at (a, b) reaches
// the pixels of `area` (document coordinates) in columns floor(a - r) .. ceil(a + r) and
// rows floor(b - r) .. ceil(b + r) whose centre lies within max(r, 0.5) of it; with
// t = that distance / max(r, 0.5) and h = 1 - softness / 100 the falloff is 1 up to h and
// falls linearly to 0 at the rim. Pixels are visited dab by dab, in stroke order, so the
// caller decides how overlapping dabs combine. The coverage comes from the options'
// selection_coverage hook; pixels it gives 0 are not visited, as no rule of combining can
// change them. Dabs that cannot reach the area are skipped without cost, so a
// far-off stretch of a stroke takes no time.
void walk_soft_dabs(std::span<const std::pair<double, double>> points, const EditOptions& options,
                    Rect area, const SoftDabVisit& visit);

}  // namespace kestro
