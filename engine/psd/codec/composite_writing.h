// The image data section written from an RGB8 composite in place, with white matting and
// extra planes, on worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <vector>

#include "model/pixel_buffer.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/plane_writing.h"

namespace kestro::psd {

// The composite's planes with every row measured, and the section's size.
struct MeasuredComposite {
  std::vector<StoredPlane> planes;  // R, G, B, then the extra planes
  bool packbits = false;
  std::uint64_t size = 0;  // the compression code and the data
  std::size_t workers = 1;
};

// Measures the section write_rgb8_composite writes (same arguments; the planes are read in
// place, so they must stay alive until it is written). Raises what it raises.
MeasuredComposite measure_rgb8_composite(const PixelBuffer& pixels, const std::uint8_t* matte,
                                         std::span<const std::span<const std::uint8_t>> extra,
                                         bool psb, std::size_t workers);
// Writes a measured section to `out`, which holds `size` bytes.
void write_measured_composite(std::uint8_t* out, const MeasuredComposite& composite, bool psb);

// What write_rgb8_image_data_with_extra_channels writes, with the colour planes matted
// against white under `matte` (an alpha plane of the composite's size; null for none) as
// they are encoded, and the planes spread over `workers` threads (0 takes the engine's
// worker count). The encoded planes are measured first and written straight into the
// writer's bytes.
void write_rgb8_composite(BigEndianWriter& writer, const PixelBuffer& pixels,
                          const std::uint8_t* matte,
                          std::span<const std::span<const std::uint8_t>> extra, bool psb,
                          std::size_t workers);

}  // namespace kestro::psd
