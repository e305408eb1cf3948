// The rounded mean of a running box window, as the mask feather blurs take it.
#pragma once

#include <cstdint>

namespace kestro {

// The rounded mean (sum + r) / (2r + 1) of a window of 2r + 1 samples: a multiplication by the
// rounded-up reciprocal of the window where the sums stay below 2^32 (a 16-bit sample times a
// window below 65,537), which gives the quotient exactly for every such sum; a division
// otherwise.
class RoundedBoxMean {
 public:
  explicit RoundedBoxMean(int r)
      : r_(static_cast<std::uint64_t>(r)),
        window_(2 * static_cast<std::uint64_t>(r) + 1),
        fast_(window_ > 1 && window_ < 65537) {
    if (fast_) reciprocal_ = ~std::uint64_t{0} / window_ + 1;  // ceil(2^64 / window)
  }
  std::uint16_t operator()(std::uint64_t sum) const {
    const std::uint64_t n = sum + r_;
    if (!fast_) return static_cast<std::uint16_t>(n / window_);
    return static_cast<std::uint16_t>((static_cast<unsigned __int128>(n) * reciprocal_) >> 64);
  }

 private:
  std::uint64_t r_;
  std::uint64_t window_;
  bool fast_;
  std::uint64_t reciprocal_ = 0;
};

}  // namespace kestro
