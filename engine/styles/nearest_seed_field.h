// The nearest seed pixel of every pixel of a plane, by exact Euclidean distance between
// pixel centres: what a stroke needs to place its band at the sub-pixel edge that the
// nearest partly covered pixel of a shape stands for.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// For each pixel of a width x height plane (row-major): the squared distance to the nearest
// pixel whose `seeds` entry is non-zero, and that pixel's index; -1 and an infinite distance
// where the plane has no seed. Of several seeds at the same distance, the one met first in
// a scan of the column, then of the row, is taken. `seeds` must hold width x height
// entries; the result is empty otherwise.
struct NearestSeedField {
  std::vector<float> squared_distance;
  std::vector<std::int64_t> seed;
};

NearestSeedField nearest_seed_field(const std::vector<std::uint8_t>& seeds, int width,
                                    int height);

}  // namespace render_detail
}  // namespace kestro
