// Whole-pixel and fine-grid distance fields of stroke bands, and the half-coverage probe
// used to decide which faint pixels belong to a shape.
#include "styles/stroke_distance_field.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "color/clamp.h"
#include "styles/detail/mask_plane.h"
#include "styles/distance_transform.h"

namespace kestro::render_detail {

namespace {

// Measures how far each pixel lies from a shape or from its background, either on whole pixels or
// on a grid three times finer that follows the bilinear 0.5 level. Both routes threshold the shape
// to 0 or 1 and pass it to stroke_distance_field; the fine one then reads the result back at pixel
// centres. stroke_subpixel_distance_fields picks the route from the plane's size, while
// stroke_distance_fields_on_route leaves the choice to its caller. The half-coverage probe uses
// the same fine sampling but reads the matte directly, without a distance field.
constexpr float kNoSeed = 1e20f;
constexpr float kOneThird = 0.33333331f;

// Where fine index f of an axis of n coarse pixels falls: between coarse pixels i0 and i1
// at weight t. Fine indices 3i, 3i + 1 and 3i + 2 lie at i - 1/3, i and i + 1/3.
struct FineTap {
  int i0 = 0;
  int i1 = 0;
  float t = 0.0f;
};

FineTap fine_tap(long long f, int n) {
  const float s = (static_cast<float>(f) + 0.5f) / 3.0f - 0.5f;
  const float lower = std::floor(s);
  int i0 = 0;
  // The bounds are tested on the float, so only an in-range value is ever cast to int. Positions
  // before the first or past the last pixel centre take the border pixel's value: index 0 falls at
  // -1/3 and reads pixel 0 with weight 0. The probe relies on this, as its indices may lie far
  // outside the plane.
  if (lower >= static_cast<float>(n - 1)) {
    i0 = n - 1;
  } else if (lower > 0.0f) {
    i0 = static_cast<int>(lower);
  }
  const int i1 = std::min(i0 + 1, n - 1);
  return {i0, i1, std::clamp(s - static_cast<float>(i0), 0.0f, 1.0f)};
}

// The bilinear value of the plane between the taps.
float fine_value(const std::vector<float>& plane, std::size_t width, FineTap tx, FineTap ty) {
  const auto at = [&](int x, int y) {
    return plane[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
  };
  // Each row is interpolated along x first, then the two results along y.
  const float row0 = at(tx.i0, ty.i0) + (at(tx.i1, ty.i0) - at(tx.i0, ty.i0)) * tx.t;
  const float row1 = at(tx.i0, ty.i1) + (at(tx.i1, ty.i1) - at(tx.i0, ty.i1)) * tx.t;
  return (row1 - row0) * ty.t + row0;
}

// The fine distances read back at the pixel centres.
std::vector<float> coarse_from_fine(const std::vector<float>& fine, int width, int height) {
  std::vector<float> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                         0.0f);
  const std::size_t fine_width = static_cast<std::size_t>(width) * 3;
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    // The centre of pixel (x, y) is fine point (3x + 1, 3y + 1), the middle of its 3 x 3 block.
    const std::size_t row = (static_cast<std::size_t>(y) * 3 + 1) * fine_width;
    for (int x = 0; x < width; ++x, ++i) {
      const float d = fine[row + static_cast<std::size_t>(x) * 3 + 1];
      // Beside a hard edge the nearest filled fine point is 2 steps from the clear pixel's centre,
      // because the point a third of a pixel out still reads 0.67. That gives 2/3 + 1/3 = 1, the
      // same as the whole-pixel distance. A distance of 0 means the centre is itself a seed and
      // must stay 0, without the added third.
      out[i] = d > 0.0f ? d / 3.0f + kOneThird : 0.0f;
    }
  }
  return out;
}

}  // namespace

std::vector<float> stroke_distance_field(const std::vector<float>& plane, int width, int height,
                                         bool seed_side) {
  if (plane.empty() || !plane_fits(plane, width, height)) {
    return {};
  }
  // The transform works on squared distances: seeds start at 0 and the rest at 1e20, whose root is
  // the 1e10 seen when the plane has no seed.
  std::vector<float> field(plane.size(), kNoSeed);
  for (std::size_t i = 0; i < plane.size(); ++i) {
    // A NaN value is not above 0, so it counts as background.
    if ((plane[i] > 0.0f) == seed_side) {
      field[i] = 0.0f;
    }
  }
  exact_squared_distance_transform(field, width, height);
  for (float& value : field) {
    value = std::sqrt(value);
  }
  return field;
}

float stroke_band_coverage(float distance, float extent) {
  // Without this exit, an extent of 0 would still give full coverage at distance 0.
  if (!(extent > 0.0f)) {
    return 0.0f;
  }
  // With an extent of 3, distance 3 gives 1, 3.5 gives 0.5 and 4 gives 0.
  return clamp_unit((extent + 1.0f) - distance);
}

void stroke_distance_fields_on_route(const std::vector<float>& shape, int width, int height,
                                     bool fine_grid, bool want_outer, bool want_inner,
                                     std::vector<float>& outer, std::vector<float>& inner) {
  // Returning here leaves both outputs as they were, so a caller must not take old contents for a
  // result.
  if ((!want_outer && !want_inner) || !plane_fits(shape, width, height)) {
    return;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (!fine_grid) {
    std::vector<float> binary(count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
      // stroke_distance_field splits at 0, so the 0.5 level has to be turned into 0 and 1
      // beforehand.
      binary[i] = shape[i] >= 0.5f ? 1.0f : 0.0f;
    }
    if (want_outer) outer = stroke_distance_field(binary, width, height, true);
    if (want_inner) inner = stroke_distance_field(binary, width, height, false);
    return;
  }
  const int fine_width = width * 3;
  const int fine_height = height * 3;
  // The column taps are the same for every fine row, so they are worked out once.
  std::vector<FineTap> columns(static_cast<std::size_t>(fine_width));
  for (int f = 0; f < fine_width; ++f) columns[static_cast<std::size_t>(f)] = fine_tap(f, width);
  // Nine fine points per pixel: a plane of 1024 x 1024 already needs about 9.4 million floats
  // here, and the distance field adds as many again.
  std::vector<float> fine(count * 9, 0.0f);
  std::size_t i = 0;
  for (int fy = 0; fy < fine_height; ++fy) {
    const FineTap row = fine_tap(fy, height);
    for (int fx = 0; fx < fine_width; ++fx, ++i) {
      const float v =
          fine_value(shape, static_cast<std::size_t>(width), columns[static_cast<std::size_t>(fx)],
                     row);
      fine[i] = v >= 0.5f ? 1.0f : 0.0f;
    }
  }
  if (want_outer) {
    outer = coarse_from_fine(stroke_distance_field(fine, fine_width, fine_height, true), width,
                             height);
  }
  if (want_inner) {
    inner = coarse_from_fine(stroke_distance_field(fine, fine_width, fine_height, false), width,
                             height);
  }
}

void stroke_subpixel_distance_fields(const std::vector<float>& shape, int width, int height,
                                     bool want_outer, bool want_inner, std::vector<float>& outer,
                                     std::vector<float>& inner) {
  // The limit itself still takes the fine grid. The choice rests on this plane alone, so parts of
  // a larger mask should go through stroke_distance_fields_on_route with one shared decision.
  const bool fine = static_cast<long long>(shape.size()) <= kStrokeFineGridLimit;
  stroke_distance_fields_on_route(shape, width, height, fine, want_outer, want_inner, outer,
                                  inner);
}

bool stroke_matte_reaches_half_coverage_near(const std::vector<float>& matte, int width,
                                             int height, int x, int y, float radius) {
  const double reach = static_cast<double>(radius) * 3.0;
  // Radii beyond a few pixels never come from the stroke code; holding them keeps the loops
  // finite for any argument.
  if (!(reach >= 0.0) || !plane_fits(matte, width, height)) {
    return false;
  }
  const long long r = static_cast<long long>(std::min(reach, 3000.0));
  // The added 1 moves from the block's first fine point to the pixel's centre.
  const long long cx = static_cast<long long>(x) * 3 + 1;
  const long long cy = static_cast<long long>(y) * 3 + 1;
  const auto w = static_cast<std::size_t>(width);
  for (long long dy = -r; dy <= r; ++dy) {
    const FineTap row = fine_tap(cy + dy, height);
    for (long long dx = -r; dx <= r; ++dx) {
      // Keeps the probe to a disc: a radius of 3 pixels is 9 fine steps, so the offset (9, 0) is
      // read and (7, 6) is not, as 85 exceeds 81.
      if (dx * dx + dy * dy > r * r) continue;
      // Points beyond the plane repeat its border values, so a solid border pixel can satisfy the
      // probe from outside too.
      if (fine_value(matte, w, fine_tap(cx + dx, width), row) >= 0.5f) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace kestro::render_detail
