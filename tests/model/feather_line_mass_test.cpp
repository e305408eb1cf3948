// Tests of where one pass of the feather blur can leave a line's samples other than the uniform
// value, against the windows' departures counted sample by sample.
#include "model/detail/feather_line_mass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kestro {
namespace {

// What the window of 2r + 1 centred on x reads of a line of n samples whose departures are
// `a` over [from, from + a.size()): each sample as many times as positions of the window fall
// on it, those before 0 on the first sample and those from n on the last.
std::uint64_t counted_window(const std::vector<std::uint64_t>& a, std::int64_t from, std::int64_t n, std::int64_t x,
                             std::int64_t r) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::int64_t t = from + std::int64_t(i);
    std::int64_t lo = t;
    std::int64_t hi = t;
    if (t == 0) lo = std::numeric_limits<std::int64_t>::min() / 4;
    if (t == n - 1) hi = std::numeric_limits<std::int64_t>::max() / 4;
    const std::int64_t reads = std::max<std::int64_t>(std::min(hi, x + r) - std::max(lo, x - r) + 1, 0);
    sum += std::uint64_t(reads) * a[i];
  }
  return sum;
}

TEST(FeatherLineMass, FindsEveryPositionWhoseWindowHoldsMoreThanTheRadius) {
  std::mt19937 random(77);
  const auto pick = [&random](std::int64_t lo, std::int64_t hi) {
    return lo + std::int64_t(random() % std::uint64_t(hi - lo + 1));
  };
  const std::int64_t radii[] = {1, 2, 3, 7, 30, 1000, std::numeric_limits<std::int32_t>::max()};
  for (int round = 0; round < 10000; ++round) {
    const std::int64_t r = radii[std::size_t(round) % std::size(radii)];
    const std::int64_t n = pick(1, 60);
    const std::int64_t from = pick(0, n - 1);
    std::vector<std::uint64_t> a(std::size_t(pick(1, n - from)), 0);
    const std::uint64_t magnitude = std::array<std::uint64_t, 4>{1, 3, 40, 65535}[random() % 4];
    const bool sparse = random() % 2 == 0;
    for (std::uint64_t& d : a) d = !sparse || random() % 3 == 0 ? random() % (magnitude + 1) : 0;
    const std::int64_t begin = pick(-5, n + 2);
    const FeatherSpan range{begin, pick(begin, n + 5)};
    SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " from " << from << " size " << a.size()
                                    << " r " << r << " range " << range.begin << ".." << range.end);
    FeatherLineMass mass;
    FeatherSpan expected{0, 0};
    bool found = false;
    for (std::int64_t x = std::max<std::int64_t>(range.begin, 0); x < std::min(range.end, n); ++x) {
      const std::uint64_t held = counted_window(a, from, n, x, r);
      if (held <= std::uint64_t(r)) continue;
      if (!found) expected.begin = x;
      found = true;
      expected.end = x + 1;
    }
    const FeatherSpan got =
        mass.surviving(n, {from, from + std::int64_t(a.size())}, r, range, [&a](std::size_t i) { return a[i]; });
    EXPECT_EQ(got.empty(), !found);
    if (found && !got.empty()) {
      EXPECT_EQ(got.begin, expected.begin);
      EXPECT_EQ(got.end, expected.end);
    }
  }
}

}  // namespace
}  // namespace kestro
