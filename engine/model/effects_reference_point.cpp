// Reading and writing the "fxrp" block of a layer.
#include "model/effects_reference_point.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestro {
namespace {

constexpr const char* kKey = "fxrp";
constexpr std::size_t kPayloadSize = 16;

// "fxrp" payload:
//   offset 0  8 bytes  x, IEEE 754 double, big-endian
//   offset 8  8 bytes  y, IEEE 754 double, big-endian
double read_be_double(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits = bits << 8 | bytes[at + i];
  return std::bit_cast<double>(bits);
}

void write_be_double(std::vector<std::uint8_t>& bytes, std::size_t at, double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = std::uint8_t(bits >> (56 - 8 * i));
}

// Infinite or NaN coordinates from a file would reach the renderers' conversions to whole
// pixels, which are undefined for them; such a block counts as malformed.
std::optional<std::pair<double, double>> decode(const UnknownPsdBlock& block) {
  if (block.key != kKey || block.payload.size() != kPayloadSize) return std::nullopt;
  const double x = read_be_double(block.payload, 0);
  const double y = read_be_double(block.payload, 8);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return std::pair{x, y};
}

}  // namespace

std::pair<double, double> layer_effects_reference_point(const Layer& layer) {
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (const auto point = decode(block)) return *point;
  }
  return {0.0, 0.0};
}

void set_layer_effects_reference_point(Layer& layer, double x, double y) {
  std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
  auto it = std::find_if(blocks.begin(), blocks.end(),
                         [](const UnknownPsdBlock& b) { return b.key == kKey; });
  if (it == blocks.end()) {
    blocks.push_back({kKey, {}, false, -1});
    it = blocks.end() - 1;
  }
  it->payload.resize(kPayloadSize);
  write_be_double(it->payload, 0, x);
  write_be_double(it->payload, 8, y);
}

}  // namespace kestro
