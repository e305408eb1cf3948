// Inflating ZIP-compressed channel data with zlib's one-shot uncompress.
#include <zlib.h>

#include <stdexcept>

#include "psd/codec/detail/packbits_rows.h"
#include "psd/codec/stored_plane_bounds.h"

namespace kestro::psd {

namespace {

[[noreturn]] void fail_corrupt() {
  throw std::runtime_error("PSD zip-compressed channel data is corrupt");
}

}  // namespace

std::vector<std::uint8_t> inflate_channel(std::span<const std::uint8_t> input,
                                          std::uint64_t expected) {
  // Output longer than deflate can make of the input is refused before anything is
  // allocated.
  if (expected > kMaxInflateRatio * input.size() + kInflateSlack) {
    fail_corrupt();
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(expected), 0);
  uLongf length = static_cast<uLongf>(expected);
  // zlib wants a non-null buffer even for no output.
  Bytef dummy = 0;
  Bytef* target = out.empty() ? &dummy : out.data();
  const int status = ::uncompress(target, &length, input.data(), static_cast<uLong>(input.size()));
  if (status != Z_OK || length != expected) {
    fail_corrupt();
  }
  return out;
}

}  // namespace kestro::psd
