// How few stored bytes can hold a decoded plane: the bound the ZIP decoders check each plane
// against, and the least a file must hold for the sizes its header and records declare.
#pragma once

#include <cstdint>

namespace kestro::psd {

// Deflate cannot expand a stream by more than about 1032 to 1, so a ZIP-stored plane of more
// than this many times its stored bytes, plus the slack, cannot come from them.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;
inline constexpr std::uint64_t kInflateSlack = 1024;

// The fewest bytes any of the four compressions can store a plane of `plane_bytes` decoded
// bytes in. ZIP gives the fewest; raw and PackBits need more.
constexpr std::uint64_t least_stored_plane_bytes(std::uint64_t plane_bytes) {
  return plane_bytes <= kInflateSlack
             ? 0
             : (plane_bytes - kInflateSlack + kMaxInflateRatio - 1) / kMaxInflateRatio;
}

}  // namespace kestro::psd
