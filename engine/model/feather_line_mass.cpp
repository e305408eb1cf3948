// Where one pass of the feather blur along a line can leave a sample other than the uniform value.
#include "model/detail/feather_line_mass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kestro {

std::uint64_t FeatherLineMass::at(std::int64_t t) const {
  const std::int64_t p = std::clamp<std::int64_t>(t, 0, n_ - 1);
  if (p < from_.begin || p >= from_.end) return 0;
  const auto i = static_cast<std::size_t>(p - from_.begin);
  return prefix_[i + 1] - prefix_[i];
}

std::uint64_t FeatherLineMass::window(std::int64_t x) const {
  const std::int64_t lo = x - r_;
  const std::int64_t hi = x + r_;
  std::uint64_t mass = 0;
  const std::int64_t a = std::max({lo, std::int64_t{0}, from_.begin});
  const std::int64_t b = std::min({hi + 1, n_, from_.end});
  if (b > a) mass += prefix_[static_cast<std::size_t>(b - from_.begin)] - prefix_[static_cast<std::size_t>(a - from_.begin)];
  // Positions before the first sample read it, and those past the last read that one.
  if (lo < 0) mass += static_cast<std::uint64_t>(-lo) * at(0);
  if (hi >= n_) mass += static_cast<std::uint64_t>(hi - n_ + 1) * at(n_ - 1);
  return mass;
}

FeatherSpan FeatherLineMass::sweep(FeatherSpan range) const {
  const std::int64_t begin = range.begin;
  const std::int64_t end = range.end;
  const auto r = static_cast<std::uint64_t>(r_);
  // No window holds more than the whole line with its end samples read r more times each.
  if (prefix_.back() + r * at(0) + r * at(n_ - 1) <= r) return {};

  // The window's departure changes from x to x + 1 by what enters at x + r + 1 less what leaves
  // at x - r. What is read at a position t changes only where t lies in [from.begin, from.end]:
  // elsewhere it is 0, or the end sample's departure for every t past that end. So the step
  // stays the same except where x + r + 1 or x - r lies there, and between those positions the
  // window's departure is m + k * step at k positions on from one holding m. The first position
  // holding more than r is found from the front and the last from the back, each usually within a
  // few steps of its end.
  const FeatherSpan entering{from_.begin - r_ - 1, from_.end - r_};
  const FeatherSpan leaving{from_.begin + r_, from_.end + r_ + 1};
  const auto within = [](const FeatherSpan& s, std::int64_t x) { return x >= s.begin && x < s.end; };
  const auto step_after = [this](std::int64_t x) {
    return static_cast<std::int64_t>(at(x + r_ + 1)) - static_cast<std::int64_t>(at(x - r_));
  };
  std::int64_t first = end;
  for (std::int64_t x = begin; x < end;) {
    const std::uint64_t m = window(x);
    if (m > r) {
      first = x;
      break;
    }
    if (within(entering, x) || within(leaving, x)) {
      ++x;
      continue;
    }
    std::int64_t t = end;  // [x, t) holds no such position
    if (entering.begin > x) t = std::min(t, entering.begin);
    if (leaving.begin > x) t = std::min(t, leaving.begin);
    const std::int64_t step = step_after(x);
    if (step > 0) {
      const std::int64_t at_least = x + static_cast<std::int64_t>((r - m) / static_cast<std::uint64_t>(step)) + 1;
      if (at_least < t) {
        first = at_least;
        break;
      }
    }
    x = t;
  }
  if (first == end) return {};
  std::int64_t last = first;
  for (std::int64_t x = end - 1; x > first;) {
    const std::uint64_t m = window(x);
    if (m > r) {
      last = x;
      break;
    }
    if (within(entering, x) || within(leaving, x)) {
      --x;
      continue;
    }
    std::int64_t t = first;  // (t, x] holds no such position
    if (entering.end <= x) t = std::max(t, entering.end - 1);
    if (leaving.end <= x) t = std::max(t, leaving.end - 1);
    const std::int64_t step = step_after(x - 1);  // from x - k - 1 to x - k, for every k < x - t
    if (step < 0) {
      const std::int64_t at_most = x - static_cast<std::int64_t>((r - m) / static_cast<std::uint64_t>(-step)) - 1;
      if (at_most > t) {
        last = at_most;
        break;
      }
    }
    x = t;
  }
  return {first, last + 1};
}

}  // namespace kestro
