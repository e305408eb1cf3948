// The rounded mean of a running box window, as the mask feather blurs take it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/detail/feather_row_kernels.h"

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

// The same means for a whole row of sums at once, each a sum of 2r + 1 samples of 16 bits: such a
// sum fits in 32 bits, and for windows below 46,665 a multiplication by a 32-bit reciprocal
// rounded up, shifted by 32 and the window's whole bits less one, gives every quotient exactly
// (its error times the largest sum stays below the shift). The loop then runs on vector lanes.
class RoundedBoxRowMeans {
 public:
  explicit RoundedBoxRowMeans(int r) : r_(static_cast<std::uint32_t>(r)) {
    const std::uint64_t window = 2 * static_cast<std::uint64_t>(r) + 1;
    if (r < 1 || window >= 46665) return;
    int whole_bits = 0;
    while ((window >> (whole_bits + 1)) != 0) ++whole_bits;
    shift_ = 32 + whole_bits;
    const std::uint64_t reciprocal = (std::uint64_t{1} << shift_) / window + 1;
    const std::uint64_t error = reciprocal * window - (std::uint64_t{1} << shift_);
    const std::uint64_t largest = 65535 * window + r_;
    exact_ = reciprocal <= 0xFFFFFFFFu && largest * error < (std::uint64_t{1} << shift_);
    reciprocal_ = static_cast<std::uint32_t>(reciprocal);
  }

  // Whether the row form holds for this window; RoundedBoxMean serves it otherwise.
  bool exact() const { return exact_; }

  void operator()(const std::uint32_t* sums, std::uint16_t* out, std::size_t count) const {
    feather_row_means(sums, out, count, r_, reciprocal_, shift_);
  }

 private:
  std::uint32_t r_;
  std::uint32_t reciprocal_ = 0;
  int shift_ = 0;
  bool exact_ = false;
};

}  // namespace kestro
