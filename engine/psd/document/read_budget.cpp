// The memory budget of one document read.
#include <stdexcept>

#include "psd/document/detail/layer_info.h"

namespace kestro::psd {

namespace {

void check(std::uint64_t bytes, std::uint64_t left) {
  if (bytes > left) {
    throw std::runtime_error("PSD image data exceeds the memory budget of the read");
  }
}

}  // namespace

void ReadBudget::require(std::uint64_t bytes) const { check(bytes, kept_left_); }

void ReadBudget::charge(std::uint64_t bytes) {
  check(bytes, kept_left_);
  kept_left_ -= bytes;
}

void ReadBudget::require_work(std::uint64_t bytes) const { check(bytes, work_left_); }

void ReadBudget::charge_work(std::uint64_t bytes) {
  check(bytes, work_left_);
  work_left_ -= bytes;
}

}  // namespace kestro::psd
