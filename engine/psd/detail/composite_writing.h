// The image data section written from an RGB8 composite in place, with white matting and
// extra planes, on worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/pixel_buffer.h"
#include "psd/big_endian_writer.h"

namespace kestro::psd {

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
