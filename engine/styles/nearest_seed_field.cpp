// Nearest seeds by the lower envelope of parabolas, columns first and then rows, carrying
// the index of the parabola that wins at every position.
#include "styles/nearest_seed_field.h"

#include <cstddef>
#include <limits>

namespace kestro::render_detail {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// d[q] = min over p with a finite f[p] of (q - p)^2 + f[p], and at[q] that p (-1 when
// every f is infinite). Ties keep the earlier p. v and z are work arrays of n and n + 1.
void envelope_1d(const double* f, double* d, int* at, int* v, double* z, int n) {
  int k = -1;
  for (int q = 0; q < n; ++q) {
    if (f[q] == kInfinite) continue;
    const double fq = f[q] + static_cast<double>(q) * q;
    double s = -kInfinite;
    while (k >= 0) {
      const int p = v[k];
      s = (fq - (f[p] + static_cast<double>(p) * p)) / (2.0 * (q - p));
      if (s > z[k]) break;
      --k;
    }
    ++k;
    v[k] = q;
    z[k] = k == 0 ? -kInfinite : s;
    z[k + 1] = kInfinite;
  }
  if (k < 0) {
    for (int q = 0; q < n; ++q) {
      d[q] = kInfinite;
      at[q] = -1;
    }
    return;
  }
  int j = 0;
  for (int q = 0; q < n; ++q) {
    while (z[j + 1] < static_cast<double>(q)) ++j;
    const int p = v[j];
    d[q] = static_cast<double>(q - p) * (q - p) + f[p];
    at[q] = p;
  }
}

}  // namespace

NearestSeedField nearest_seed_field(const std::vector<std::uint8_t>& seeds, int width,
                                    int height) {
  NearestSeedField out;
  if (width <= 0 || height <= 0 ||
      seeds.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return out;
  }
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t count = seeds.size();
  const int longest = width > height ? width : height;
  std::vector<double> f(static_cast<std::size_t>(longest));
  std::vector<double> d(static_cast<std::size_t>(longest));
  std::vector<int> at(static_cast<std::size_t>(longest));
  std::vector<int> v(static_cast<std::size_t>(longest));
  std::vector<double> z(static_cast<std::size_t>(longest) + 1);

  // Columns: the nearest seed row of each pixel within its column.
  std::vector<double> column_distance(count);
  std::vector<int> column_row(count);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      f[static_cast<std::size_t>(y)] =
          seeds[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] != 0 ? 0.0
                                                                                    : kInfinite;
    }
    envelope_1d(f.data(), d.data(), at.data(), v.data(), z.data(), height);
    for (int y = 0; y < height; ++y) {
      const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
      column_distance[i] = d[static_cast<std::size_t>(y)];
      column_row[i] = at[static_cast<std::size_t>(y)];
    }
  }
  // Rows: the nearest of the columns' nearest seeds.
  out.squared_distance.assign(count, std::numeric_limits<float>::infinity());
  out.seed.assign(count, -1);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    for (int x = 0; x < width; ++x) f[static_cast<std::size_t>(x)] = column_distance[row + x];
    envelope_1d(f.data(), d.data(), at.data(), v.data(), z.data(), width);
    for (int x = 0; x < width; ++x) {
      const int column = at[static_cast<std::size_t>(x)];
      if (column < 0) continue;
      const std::size_t i = row + static_cast<std::size_t>(x);
      out.squared_distance[i] = static_cast<float>(d[static_cast<std::size_t>(x)]);
      out.seed[i] = static_cast<std::int64_t>(column_row[row + static_cast<std::size_t>(column)]) *
                        static_cast<std::int64_t>(width) +
                    column;
    }
  }
  return out;
}

}  // namespace kestro::render_detail
