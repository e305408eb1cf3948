// PixelBuffer: a rectangular, tightly packed image whose bytes are shared between copies
// and copied, a band of rows at a time, on the first write while shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/pixel_format.h"

namespace kestro KESTRO_API {

struct PixelBands;

// Rows run top to bottom, each width x bytes_per_pixel bytes with no padding; channels
// are interleaved in format order.
//
// The rows are kept in bands of band_rows() rows (a power of two, about 256 KiB of rows).
// Copies of a buffer share the bands; a write through row(y) or pixel(x, y) copies only
// the band that holds row y while another buffer shares it, so an edit of a few rows of a
// large image costs those rows, and the other copies (undo states, renders on other
// threads) keep theirs. Every const accessor leaves the bytes shared.
//
// A new buffer holds its rows one after another in one block (contiguous()); after a band
// was copied the rows are in pieces. The whole-buffer accessors (data(), const_bytes(),
// mutable_bytes(), clear()) see all rows as one span: on a buffer in pieces the writable
// ones first gather the rows into one new block, and the read-only ones read a joined copy
// kept with the shared bands (made once, on the first such read). Code that walks a large
// buffer that may have been edited reads row by row instead.
//
// A buffer without storage (default-constructed or moved from) reads as zero bytes.
class PixelBuffer {
 public:
  // 0 x 0 rgb8 without storage.
  PixelBuffer() = default;
  // Zero-filled. Throws std::invalid_argument "PixelBuffer dimensions cannot be negative",
  // what bytes_per_pixel throws, std::overflow_error "PixelBuffer allocation would
  // overflow" when the byte count does not fit in 64 bits, or std::length_error when it is
  // larger than any allocation.
  PixelBuffer(int width, int height, PixelFormat format);
  // Takes `bytes` as the storage. Raises what the constructor above raises, and
  // std::invalid_argument "PixelBuffer bytes do not match its dimensions" unless `bytes`
  // holds exactly width x height x bytes_per_pixel bytes.
  PixelBuffer(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes);
  // A buffer whose bytes are unspecified until written, for code that writes every byte
  // (decoders, resamplers) and would otherwise clear memory only to overwrite it. Raises
  // what the zero-filling constructor raises.
  static PixelBuffer uninitialized(int width, int height, PixelFormat format);
  // A buffer every row of which holds the bytes of `row` (one row, stride_bytes() long),
  // for an image that is one row over and over but for some rows: the rows `own_first` to
  // `own_first + own_count - 1` (and those of the band they lie in, and of the last band)
  // are the buffer's own, to be written; the bands of the other rows are one band shared
  // among their places, so that the buffer takes memory for little more than its own rows. A
  // write to a row of a shared band gives that band memory of its own first, as for any
  // shared band. Raises what the zero-filling constructor raises, and std::invalid_argument
  // "PixelBuffer row does not match its width" when `row` is not one row long.
  static PixelBuffer repeating_row(int width, int height, PixelFormat format, std::span<const std::uint8_t> row,
                                   int own_first, int own_count);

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
  std::size_t byte_size() const;
  std::int64_t stride_bytes() const;
  // Rows per band; every band but the last holds exactly this many.
  int band_rows() const;
  // True when all rows lie one after another in one block, so that the whole-buffer
  // accessors cost nothing.
  bool contiguous() const;

  // All bytes, rows one after another (see the class comment for buffers in pieces).
  std::span<const std::uint8_t> const_bytes() const;
  std::span<std::uint8_t> mutable_bytes();
  std::span<const std::uint8_t> data() const { return const_bytes(); }
  std::span<std::uint8_t> data() { return mutable_bytes(); }

  // Row y, stride_bytes() long. Throws std::out_of_range "PixelBuffer row is out of range"
  // before detaching. The writable row detaches only the band that holds it.
  std::span<const std::uint8_t> row(int y) const;
  std::span<std::uint8_t> row(int y);
  // First byte of pixel (x, y); the pointer reaches to the end of its row only. Throws
  // std::out_of_range "PixelBuffer coordinate is out of range" before detaching.
  // The first byte of every row, top to bottom (empty without bytes), for code that reads
  // rows in any order.
  std::vector<const std::uint8_t*> row_starts() const;
  const std::uint8_t* pixel(int x, int y) const;
  std::uint8_t* pixel(int x, int y);
  void validate_coordinates(int x, int y) const;

  // Sets every byte to value (detaches, even without bytes).
  void clear(std::uint8_t value);

  // For a buffer computed afresh from an older one: every band whose bytes equal the same
  // band of `older` is replaced by that band (shared, costing nothing more), and the other
  // bands get memory of their own, so that the buffer holds only what changed. Nothing
  // happens unless both have the same size and format, or when no band is equal.
  void share_equal_bands(const PixelBuffer& older);

  // The identity of the shared storage as a whole (null without bytes): buffers with the
  // same identity share every piece.
  const void* storage_identity() const;
  // Calls `visit(address, bytes)` for each separately shared piece of memory the buffer
  // holds: each band, and the joined copy of a buffer in pieces when one was made. Buffers
  // that share a piece report the same address. `bytes` is the memory the piece holds: 0
  // for a band of a large zero-filled block that nothing has written yet (see PixelMemory),
  // which takes no memory from the system, however large the buffer.
  void visit_storage(const std::function<void(const void*, std::size_t)>& visit) const;

 private:
  PixelBands& own_bands();
  std::uint8_t* writable_row(int y);
  const std::uint8_t* readable_row(int y) const;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  PixelFormat format_ = PixelFormat::rgb8();
  std::shared_ptr<PixelBands> storage_;
};

}  // namespace kestro
