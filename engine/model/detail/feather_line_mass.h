// Where one pass of the feather blur along a line can leave a sample other than the plane's
// uniform value, found from the line's departures from that value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kestro {

// Positions [begin, end) along one axis of a plane; in 64 bits, as a span grown by a radius may
// leave the 32-bit range.
struct FeatherSpan {
  std::int64_t begin = 0;
  std::int64_t end = 0;

  bool empty() const { return end <= begin; }
  std::int64_t size() const { return end - begin; }
};

// A pass of radius r gives position x the rounded mean (sum + r) / (2r + 1) of the 2r + 1
// samples centred on it. Over a plane of uniform value b, a window whose samples depart from b
// by amounts summing to d sums to b (2r + 1) + d, and
//   (b (2r + 1) + d + r) / (2r + 1) = b + floor((d + r) / (2r + 1)),
// where 0 <= d + r <= 2r < 2r + 1 makes the floor 0. So a position whose window holds r or less
// of departure in absolute value comes out exactly b, whatever the signs; otherwise its result
// departs by at most floor((m + r) / (2r + 1)) for a window holding m.
//
// The departures of one line as such a pass reads it: n samples whose absolute departures are
// given over `from` and are 0 elsewhere, positions before 0 and from n on reading the end
// samples (so a departing end sample counts once more for each window position past it).
class FeatherLineMass {
 public:
  // The smallest span holding every position of `range` whose window holds more than r of
  // departure, for a pass of radius r (1 <= r < 2^31) along the line of n samples whose
  // departure at from.begin + i is departure(i): the pass leaves every other position of the
  // range at the uniform value. The departures are read from each end of `from` up to the first
  // that departs, at p and q. When neither end sample of the line departs, a window reaching no
  // further left than p holds the departures from p to its right end, the more the further right
  // it lies: so up to p + r the windows holding more than r are those from the one ending where
  // the departures summed from p first pass r, found by summing no further than that (and no
  // further than 2r past p); likewise from q - r on. Otherwise, and for a range that does not
  // reach those stretches, the departures from p to q are summed and swept in O(q - p) steps
  // whatever r and the range (see sweep()).
  template <typename Departure>
  FeatherSpan surviving(std::int64_t n, FeatherSpan from, std::int64_t r, FeatherSpan range, Departure departure) {
    const std::int64_t begin = std::max<std::int64_t>(range.begin, 0);
    const std::int64_t end = std::min(range.end, n);
    if (begin >= end || from.empty()) return {};
    std::int64_t i = 0;
    std::int64_t j = from.size() - 1;
    while (i <= j && departure(std::size_t(i)) == 0) ++i;
    if (i > j) return {};
    while (departure(std::size_t(j)) == 0) --j;
    const auto most = static_cast<std::uint64_t>(r) + 1;
    const std::int64_t p = from.begin + i;
    const std::int64_t q = from.begin + j;
    if (p > 0 && q < n - 1 && begin <= p + r && end - 1 >= q - r) {
      // The sums reach more than r at k (from p) and at l (from q), or not within 2r of them.
      std::uint64_t sum = 0;
      std::int64_t k = i;
      for (; k <= j && k - i <= 2 * r; ++k) {
        sum += departure(std::size_t(k));
        if (sum >= most) break;
      }
      if (k > j && sum < most) return {};  // no window holds more than all of them
      std::int64_t l = j;
      sum = 0;
      for (; l >= i && j - l <= 2 * r; --l) {
        sum += departure(std::size_t(l));
        if (sum >= most) break;
      }
      if (k - i <= 2 * r && j - l <= 2 * r) {
        const std::int64_t first = std::max(begin, from.begin + k - r);
        const std::int64_t last = std::min(end - 1, from.begin + l + r);
        if (first > last) return {};
        return {first, last + 1};
      }
    }
    n_ = n;
    from_ = {p, q + 1};
    r_ = r;
    prefix_.resize(std::size_t(q - p) + 2);
    prefix_[0] = 0;
    std::uint64_t sum = 0;
    for (std::int64_t k = i; k <= j; ++k) {
      sum += std::min<std::uint64_t>(departure(std::size_t(k)), most);
      prefix_[std::size_t(k - i) + 1] = sum;
    }
    return sweep({begin, end});
  }

 private:
  // Over the line as set by surviving(): departures above r counted as r + 1 (a window holding
  // one holds more than r either way, and the counts stay within 64 bits).
  // The departure read at position t, beyond the ends the end sample's.
  std::uint64_t at(std::int64_t t) const;
  // The departure the window centred on x (0 <= x < n) holds.
  std::uint64_t window(std::int64_t x) const;
  // The smallest span holding every position of `range` (within the line) whose window holds
  // more than r.
  FeatherSpan sweep(FeatherSpan range) const;

  std::int64_t n_ = 0;
  FeatherSpan from_;
  std::int64_t r_ = 1;
  std::vector<std::uint64_t> prefix_{0};
};

}  // namespace kestro
