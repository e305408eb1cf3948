// The memory budget of one document read.
#include <stdexcept>

#include "psd/document/detail/layer_info.h"

namespace kestro::psd {

void ReadBudget::require(std::uint64_t bytes) const {
  if (bytes > left_) {
    throw std::runtime_error("PSD image data exceeds the memory budget of the read");
  }
}

void ReadBudget::charge(std::uint64_t bytes) {
  require(bytes);
  left_ -= bytes;
}

}  // namespace kestro::psd
