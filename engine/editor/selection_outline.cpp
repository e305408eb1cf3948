// Tracing and thinning a selection's outline for the snapshot.
#include "editor/selection_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestro {
namespace {

// Reduces a selection's coverage to a grid of bounded size, traces the loops around it and thins
// them to a shared point budget. The outline and its approximate flag are stored together at the
// end, and a cached outline makes later calls return at once.
constexpr int kMaxGridSide = 1536;
constexpr std::size_t kPointBudget = 4096;
constexpr std::size_t kMaxSharingLoops = 128;

}  // namespace

void update_selection_outline(Selection& selection) {
  if (!selection.active || selection.coverage.empty() || selection.outline) return;
  const PixelBuffer& coverage = selection.coverage;
  const int w = coverage.width();
  const int h = coverage.height();
  // Sides up to 1536 give 1, 3000 gives 2 and 4000 gives 3.
  const int k = int(std::ceil(double(std::max(w, h)) / kMaxGridSide));
  const int step = k >= 2 ? k : 1;

  // The sampled mask, one pixel per cell (no averaging), with a zero border.
  const int sw = (w + step - 1) / step;
  const int sh = (h + step - 1) / step;
  const std::size_t stride = std::size_t(sw) + 2;
  std::vector<std::uint8_t> grid(stride * (std::size_t(sh) + 2), 0);
  for (int j = 0; j < sh; ++j) {
    const std::uint8_t* row = coverage.row(std::min(h - 1, j * step)).data();
    std::uint8_t* cells = grid.data() + std::size_t(j + 1) * stride + 1;
    for (int i = 0; i < sw; ++i) cells[i] = row[std::min(w - 1, i * step)];
  }
  const std::vector<MaskLoop> loops = trace_mask_outlines(grid.data(), sw, sh, stride);

  auto outline = std::make_shared<SelectionOutline>();
  bool approximate = k >= 2;
  std::size_t budget = kPointBudget;
  for (std::size_t i = 0; i < loops.size() && budget > 2; ++i) {
    const std::vector<FitPoint>& traced = loops[i].points;
    const std::size_t n = traced.size();
    if (n < 3) continue;
    // Each loop gets an equal part of what is left, so points a short loop does not use pass to
    // later ones. The floor of 3 keeps a polygon and cannot overdraw, since the loop runs only
    // while at least 3 points remain.
    std::size_t share = budget / std::min(loops.size() - i, kMaxSharingLoops);
    if (share < 4) share = 3;
    const std::size_t m = std::min(share, n);
    std::vector<FitPoint> emitted;
    emitted.reserve(m);
    for (std::size_t j = 0; j < m; ++j) {
      // Spreads the picks evenly: 10 points thinned to 4 keep 0, 2, 5 and 7.
      const FitPoint& p = traced[n * j / m];
      emitted.push_back({p.x * step + selection.bounds.x, p.y * step + selection.bounds.y});
    }
    if (m < n) approximate = true;
    budget -= m;
    outline->push_back(std::move(emitted));
  }
  if (outline->size() != loops.size()) approximate = true;
  selection.outline = std::move(outline);
  selection.outline_approximate = approximate;
}

}  // namespace kestro
