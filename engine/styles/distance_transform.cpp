// Exact squared Euclidean distance transform (lower envelope of parabolas), source strengths
// of 8-connected blobs and the two-pass chamfer transform.
#include "styles/distance_transform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "color/clamp.h"
#include "styles/detail/mask_plane.h"

namespace kestro::render_detail {

namespace {

// Measures how far each pixel lies from the covered pixels of a mask, in two independent ways. The
// exact transform runs a one-dimensional pass over columns and then rows, leaving squared
// distances in the plane it was given. The chamfer transform approximates distance with straight
// and diagonal steps, but also carries a source strength along; it first takes strengths from the
// blob search, then sweeps the plane forward and backward through one shared update rule.
// Unreached pixels hold a large finite value instead of infinity, which keeps the arithmetic
// defined.
constexpr float kUnreached = 1e20f;
constexpr float kDiagonalStep = 1.4142135f;

}  // namespace

// Exact transform
// ===============

void squared_distance_transform_1d(const float* f, float* d, int* v, double* z, int n) {
  // v lists the positions of the parabolas in the envelope from left to right; parabola k is the
  // lowest between z[k] and z[k + 1]. The values of 1e30 stand in for unbounded ends.
  v[0] = 0;
  z[0] = -1e30;
  z[1] = 1e30;
  if (n <= 0) {
    return;
  }
  int k = 0;
  // Where the parabola at q crosses the last one kept: left of it the kept one is lower, right of
  // it q is. With f equal to 0 at positions 0 and 4 this gives 16 / 8 = 2.
  const auto intersection = [&](int q) {
    const double p = v[k];
    const double numerator = (static_cast<double>(f[q]) + static_cast<double>(q) * q) -
                             (static_cast<double>(f[v[k]]) + p * p);
    return numerator / (2.0 * q - 2.0 * p);
  };
  for (int q = 1; q < n; ++q) {
    double s = intersection(q);
    // The k > 0 test only matters for values near the sentinels, which the callers never
    // pass; it keeps the walk inside the arrays whatever the input.
    while (s <= z[k] && k > 0) {
      // The new parabola takes over before the kept one's interval begins, so the kept one is
      // nowhere lowest and is dropped.
      --k;
      s = intersection(q);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = 1e30;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    // q only grows, so k never has to step back and the readout stays linear in n.
    while (z[k + 1] < q) {
      ++k;
    }
    const auto offset = static_cast<float>(q - v[k]);
    d[q] = offset * offset + f[v[k]];
  }
}

// Two passes suffice because the squared distance is a sum of a vertical and a horizontal part.
// With a single source at (0, 0), the column pass leaves 16 at (0, 4), and the row pass then gives
// (3, 4) the value 9 + 16 = 25.
void exact_squared_distance_transform(std::vector<float>& plane, int width, int height) {
  if (!plane_fits(plane, width, height)) {
    return;
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // The work arrays serve both passes, so they are sized for the longer side.
  const std::size_t m = std::max(w, h);
  std::vector<float> line(m);
  std::vector<float> result(m);
  std::vector<int> v(m);
  std::vector<double> z(m + 1);
  for (std::size_t x = 0; x < w; ++x) {
    for (std::size_t y = 0; y < h; ++y) {
      line[y] = plane[y * w + x];
    }
    squared_distance_transform_1d(line.data(), result.data(), v.data(), z.data(), height);
    for (std::size_t y = 0; y < h; ++y) {
      plane[y * w + x] = result[y];
    }
  }
  for (std::size_t y = 0; y < h; ++y) {
    float* row = plane.data() + y * w;
    std::copy(row, row + w, line.begin());
    squared_distance_transform_1d(line.data(), result.data(), v.data(), z.data(), width);
    std::copy(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(w), row);
  }
}

// Source strengths
// ================

std::vector<float> layer_style_source_strengths(const std::vector<float>& mask, int width,
                                                int height) {
  std::vector<float> strengths(mask.size(), 0.0f);
  if (!plane_fits(mask, width, height)) {
    return strengths;
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> visited(w * h, 0);
  std::vector<std::size_t> stack;
  std::vector<std::size_t> blob;
  for (std::size_t start = 0; start < w * h; ++start) {
    if (visited[start] != 0 || !(mask[start] > 0.0f)) {
      continue;
    }
    // Pixels are marked when pushed, not when popped, so each enters the stack once even if
    // several neighbours see it.
    visited[start] = 1;
    stack.assign(1, start);
    blob.clear();
    float strongest = 0.0f;
    while (!stack.empty()) {
      const std::size_t p = stack.back();
      stack.pop_back();
      blob.push_back(p);
      strongest = std::max(strongest, clamp_unit(mask[p]));
      const std::size_t px = p % w;
      const std::size_t py = p / w;
      // The neighbour window is cut at the plane's edges; without that, x - 1 in column 0 would
      // wrap around.
      const std::size_t x0 = px > 0 ? px - 1 : 0;
      const std::size_t y0 = py > 0 ? py - 1 : 0;
      const std::size_t x1 = std::min(px + 1, w - 1);
      const std::size_t y1 = std::min(py + 1, h - 1);
      for (std::size_t y = y0; y <= y1; ++y) {
        for (std::size_t x = x0; x <= x1; ++x) {
          const std::size_t q = y * w + x;
          if (visited[q] == 0 && mask[q] > 0.0f) {
            visited[q] = 1;
            stack.push_back(q);
          }
        }
      }
    }
    // The maximum is known only once the whole blob is collected, hence the second walk: touching
    // pixels of 0.2 and 0.9 both get 0.9.
    for (const std::size_t p : blob) {
      strengths[p] = strongest;
    }
  }
  return strengths;
}

// Chamfer transform
// =================

void relax_distance(float& distance, float& strength, float candidate_distance,
                    float candidate_strength) {
  // Unreached pixels have strength 0, so this also stops their huge distances from spreading.
  if (!(candidate_strength > 0.0f)) {
    return;
  }
  // Equal paths summed in different orders can differ by float rounding, so near ties go to the
  // stronger source. A distance of 3.0 with strength 0.4 yields to 3.0005 with strength 0.8.
  if (distance > candidate_distance + 0.001f ||
      (std::abs(candidate_distance - distance) <= 0.001f && candidate_strength > strength)) {
    distance = candidate_distance;
    strength = candidate_strength;
  }
}

void chamfer_distance_and_strengths(const std::vector<float>& mask, int width, int height,
                                    std::vector<float>& distance, std::vector<float>& strength) {
  distance.assign(mask.size(), kUnreached);
  strength.assign(mask.size(), 0.0f);
  if (!plane_fits(mask, width, height)) {
    return;
  }
  const std::vector<float> sources = layer_style_source_strengths(mask, width, height);
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  for (std::size_t p = 0; p < w * h; ++p) {
    // Sources start at distance 0, which no candidate can beat since a step adds at least 1, so
    // they keep their blob's strength through both sweeps.
    if (mask[p] > 0.0f) {
      distance[p] = 0.0f;
      strength[p] = clamp_unit(sources[p]);
    }
  }
  // Reads the neighbour's current values, so a distance found earlier in a sweep travels on within
  // the same sweep.
  const auto offer = [&](std::size_t p, std::size_t from, float step) {
    relax_distance(distance[p], strength[p], distance[from] + step, strength[from]);
  };
  // Forward: left, upper, upper-left, upper-right, in this order (the tie rule makes the
  // order visible).
  for (std::size_t x = 1; x < w; ++x) {
    offer(x, x - 1, 1.0f);
  }
  for (std::size_t y = 1; y < h; ++y) {
    const std::size_t row = y * w;
    const std::size_t up = row - w;
    // Column 0 has no left neighbours, so it is handled apart from the loop below.
    offer(row, up, 1.0f);
    if (w > 1) {
      offer(row, up + 1, kDiagonalStep);
    }
    for (std::size_t x = 1; x < w; ++x) {
      offer(row + x, row + x - 1, 1.0f);
      offer(row + x, up + x, 1.0f);
      offer(row + x, up + x - 1, kDiagonalStep);
      if (x + 1 < w) {
        offer(row + x, up + x + 1, kDiagonalStep);
      }
    }
  }
  // Backward: right, lower, lower-right, lower-left.
  const std::size_t last = (h - 1) * w;
  for (std::size_t x = w - 1; x-- > 0;) {
    offer(last + x, last + x + 1, 1.0f);
  }
  // The forward sweep cannot carry distances upward, so this one completes them from below. The
  // result is a step count, not a Euclidean length: a lone source at (0, 0) gives (3, 1) one
  // diagonal and two straight steps, about 3.414.
  for (std::size_t y = h - 1; y-- > 0;) {
    const std::size_t row = y * w;
    const std::size_t down = row + w;
    for (std::size_t x = w; x-- > 0;) {
      if (x + 1 < w) {
        offer(row + x, row + x + 1, 1.0f);
      }
      offer(row + x, down + x, 1.0f);
      if (x + 1 < w) {
        offer(row + x, down + x + 1, kDiagonalStep);
      }
      if (x > 0) {
        offer(row + x, down + x - 1, kDiagonalStep);
      }
    }
  }
}

}  // namespace kestro::render_detail
