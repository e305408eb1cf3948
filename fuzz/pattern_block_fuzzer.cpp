// Fuzz entry for pattern blocks: any bytes either parse or raise the reader's error, the id
// listing never fails, and the patterns read write and parse back to the same ids and pixels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "psd/layer_styles/pattern_blocks.h"

namespace {

bool same_pixels(const kestro::PixelBuffer& a, const kestro::PixelBuffer& b) {
  return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
         std::equal(a.data().begin(), a.data().end(), b.data().begin(), b.data().end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  kestro::psd::pattern_ids_in_block(bytes);
  // A small budget keeps each run's memory modest; the limit itself is tested elsewhere.
  std::uint64_t budget = 4'194'304;
  std::vector<kestro::PatternResource> patterns;
  try {
    patterns = kestro::psd::parse_patterns_block(bytes, nullptr, budget);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::vector<kestro::PatternResource> back =
      kestro::psd::parse_patterns_block(kestro::psd::serialize_patterns_block(patterns), nullptr);
  if (back.size() != patterns.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (back[i].id != patterns[i].id || !same_pixels(back[i].tile, patterns[i].tile)) {
      std::abort();
    }
  }
  return 0;
}
