// Pixel formats: colour model, bit depth and channel count of one pixel, and their byte sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// Bits per channel; the value is the number of bits.
enum class BitDepth : std::uint32_t { u8 = 8, u16 = 16, f32 = 32 };

enum class ColorModel : std::uint32_t { gray = 0, rgb = 1, four_color = 2 };

struct PixelFormat {
  ColorModel model = ColorModel::rgb;
  BitDepth depth = BitDepth::u8;
  // Interleaved channels per pixel, alpha included when present.
  std::uint16_t channels = 3;

  static PixelFormat rgb8() { return {ColorModel::rgb, BitDepth::u8, 3}; }
  static PixelFormat rgba8() { return {ColorModel::rgb, BitDepth::u8, 4}; }
  static PixelFormat gray8() { return {ColorModel::gray, BitDepth::u8, 1}; }
  static PixelFormat rgb16() { return {ColorModel::rgb, BitDepth::u16, 3}; }
  static PixelFormat rgbf32() { return {ColorModel::rgb, BitDepth::f32, 3}; }

  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// 1, 2 or 4. Throws std::invalid_argument "Unsupported bit depth" for any other value.
std::size_t bytes_per_channel(BitDepth depth);

// channels x bytes per channel. Throws std::invalid_argument for zero channels (tested
// first) or an unsupported depth; the model is not examined.
std::size_t bytes_per_pixel(PixelFormat format);

}  // namespace kestro
