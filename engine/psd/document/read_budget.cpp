// The memory budget of one document read.
#include <algorithm>
#include <stdexcept>

#include "psd/document/detail/layer_info.h"

namespace kestro::psd {

namespace {

// Guards the running total of bytes a read keeps: a request larger than the room left throws, and
// one that exactly fills it passes.
void check(std::uint64_t bytes, std::uint64_t left) {
  if (bytes > left) {
    throw std::runtime_error("PSD image data exceeds the memory budget of the read");
  }
}

}  // namespace

void ReadBudget::require(std::uint64_t bytes) const { check(bytes, left()); }

void ReadBudget::charge(std::uint64_t bytes) {
  // Checked before the addition, so a refused charge leaves kept_ unchanged.
  check(bytes, left());
  kept_ += bytes;
}

// Releasing more than is kept gives 0 instead of wrapping the unsigned total.
void ReadBudget::release(std::uint64_t bytes) { kept_ -= std::min(bytes, kept_); }

void ReadBudget::require_work(std::uint64_t bytes) {
  // Measured against budget_, not left(), so bytes already charged do not lower this limit.
  check(bytes, budget_);
  largest_work_ = std::max(largest_work_, bytes);
}

}  // namespace kestro::psd
