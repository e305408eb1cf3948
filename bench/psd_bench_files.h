// PSD files assembled from encoded layer records, for benchmarks that need channels stored
// in ways the writer does not choose (ZIP, ZIP with prediction).
#pragma once

#include <cstdint>
#include <vector>

#include "psd/document/layer_encoding.h"

namespace kestro::psd::bench {

// Deflates `plane` (level 6) into the channel's data and marks it with `compression`.
void store_deflated(EncodedChannel& channel, const std::vector<std::uint8_t>& plane,
                    std::uint16_t compression);

// An 8-bit RGB PSD of the given size holding the records' layers behind `composite` (an
// rgb8 buffer of that size), or behind a blank composite when it is null.
std::vector<std::uint8_t> layered_file_of(const std::vector<EncodedLayer>& records, int width,
                                          int height, const PixelBuffer* composite = nullptr);

}  // namespace kestro::psd::bench
