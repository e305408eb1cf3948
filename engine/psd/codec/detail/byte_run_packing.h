// Holding runs of bytes in fewer bytes (zstd at a fast level, each run a frame of its own),
// and giving back exactly the bytes of each run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestro::psd {

// The packed form of each run, in order; an empty one where packing would not make the run
// smaller (the caller keeps that run as it is). The runs share one packing context, so a
// caller spreading runs over threads gives each thread its own call.
std::vector<std::vector<std::uint8_t>> pack_byte_runs(
    std::span<const std::span<const std::uint8_t>> runs);

// Unpacks packed[i] into targets[i], for each i. A packed run must give exactly as many
// bytes as its target holds: nothing is ever written past a target, and false is returned
// when a run is damaged or gives more or fewer bytes (the targets' bytes are then
// unspecified).
bool unpack_byte_runs(std::span<const std::span<const std::uint8_t>> packed,
                      std::span<const std::span<std::uint8_t>> targets);

}  // namespace kestro::psd
