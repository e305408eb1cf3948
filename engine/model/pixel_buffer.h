// PixelBuffer: a rectangular, tightly packed image whose bytes are shared between copies
// and copied on the first mutable access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/pixel_format.h"

namespace kestro KESTRO_API {

// Rows run top to bottom, each width x bytes_per_pixel bytes with no padding; channels
// are interleaved in format order. Every const accessor leaves the bytes shared; every
// mutable accessor first gives this buffer its own copy when another buffer shares them.
// A buffer without storage (default-constructed or moved from) reads as zero bytes.
class PixelBuffer {
 public:
  // 0 x 0 rgb8 without storage.
  PixelBuffer() = default;
  // Zero-filled. Throws std::invalid_argument "PixelBuffer dimensions cannot be negative",
  // what bytes_per_pixel throws, or std::overflow_error "PixelBuffer allocation would
  // overflow" when the byte count does not fit in 64 bits.
  PixelBuffer(int width, int height, PixelFormat format);
  // Takes `bytes` as the storage, for decoders that build a new image's bytes in one pass
  // instead of overwriting zeros. Raises what the constructor above raises, and
  // std::invalid_argument "PixelBuffer bytes do not match its dimensions" unless `bytes`
  // holds exactly width x height x bytes_per_pixel bytes.
  PixelBuffer(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes);

  PixelBuffer(const PixelBuffer&) = default;
  PixelBuffer& operator=(const PixelBuffer&) = default;
  // The source is left 0 x 0 without storage (its format is kept), so that no accessor
  // of a moved-from buffer can reach past its (absent) bytes.
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  // True when a dimension is 0 or the storage holds no bytes.
  bool empty() const;
  std::size_t byte_size() const { return storage_ ? storage_->size() : 0; }
  std::int64_t stride_bytes() const;

  const std::vector<std::uint8_t>& const_bytes() const;
  std::vector<std::uint8_t>& mutable_bytes();
  std::span<const std::uint8_t> data() const;
  std::span<std::uint8_t> data();

  // Row y, stride_bytes() long. Throws std::out_of_range "PixelBuffer row is out of range"
  // before detaching.
  std::span<const std::uint8_t> row(int y) const;
  std::span<std::uint8_t> row(int y);
  // First byte of pixel (x, y). Throws std::out_of_range "PixelBuffer coordinate is out of
  // range" before detaching.
  const std::uint8_t* pixel(int x, int y) const;
  std::uint8_t* pixel(int x, int y);
  void validate_coordinates(int x, int y) const;

  // Sets every byte to value (detaches, even without bytes).
  void clear(std::uint8_t value);

 private:
  std::size_t checked_row_offset(int y) const;
  std::size_t checked_pixel_offset(int x, int y) const;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  PixelFormat format_ = PixelFormat::rgb8();
  std::shared_ptr<std::vector<std::uint8_t>> storage_;
};

}  // namespace kestro
