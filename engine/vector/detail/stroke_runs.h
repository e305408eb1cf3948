// Cutting a subpath's polyline into the runs a stroke draws: the whole polyline, or its
// dashes.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "vector/detail/raster_edges.h"

namespace kestro::render_detail {

struct StrokeRun {
  std::vector<DPoint> points;
  bool closed = false;
};

// A dash pattern in pixels, ready for cutting: every element finite, positive ones at
// least 1/256, the others 0. Nothing when the stroke is solid (no elements, one not
// finite, or no positive length).
struct DashPattern {
  std::vector<double> lengths;
  double total = 0.0;
  double offset = 0.0;  // start phase in pixels
};
std::optional<DashPattern> make_dash_pattern(const std::vector<double>& dashes, double width,
                                             double dash_offset);

// Dash boundaries one subpath may cut, and the whole path.
inline constexpr std::size_t kMaxDashSplitsPerSubpath = 262144;
inline constexpr std::size_t kMaxDashSplitsPerPath = std::size_t{1} << 20;

// The open dash runs of one polyline (walked back to its first point when closed), the
// pattern starting afresh at its first point. Nothing when the subpath would cut more than
// kMaxDashSplitsPerSubpath boundaries; `path_splits` counts the boundaries of all subpaths
// and is left above kMaxDashSplitsPerPath when the path as a whole cuts too many.
std::optional<std::vector<StrokeRun>> dash_runs(const std::vector<DPoint>& polyline, bool closed,
                                                const DashPattern& pattern,
                                                std::size_t& path_splits);

}  // namespace kestro::render_detail
