// Storing 8-bit planes as PackBits rows or raw bytes straight from where their samples live
// (a channel of interleaved pixels, a mask, a composite plane), in two passes: one that
// measures every encoded row, and, once the file has room at known places, one that writes
// them there. Both passes split their rows over worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/pixel_buffer.h"
#include "psd/codec/channel_data.h"

namespace kestro::psd {

// Where a plane's samples are read from: sample x of row y is first[y * row_stride + x *
// step], or `fill` everywhere when `first` is null. With `matte`, an alpha plane of width x
// height bytes, each sample v under an alpha a below 255 becomes (v a + 255 (255 - a) + 127)
// / 255: colour matted against white.
struct PlaneSource {
  // The samples: rows of `buffer` from byte `offset` on when a buffer is given (its rows
  // need not lie one after another), else `row_stride` apart from `first`.
  const PixelBuffer* buffer = nullptr;
  std::size_t offset = 0;
  const std::uint8_t* first = nullptr;
  // A plane made only for the write (a vector mask's coverage), kept alive with its source.
  std::shared_ptr<const PixelBuffer> keep;
  std::size_t step = 1;
  std::size_t row_stride = 0;
  std::uint8_t fill = 255;
  const std::uint8_t* matte = nullptr;
  int width = 0;
  int height = 0;
};

// A plane to store, with the PackBits size of each row once measured.
struct StoredPlane {
  PlaneSource source;
  bool even_rows = false;  // every odd-length row is split to even length
  std::vector<std::uint32_t> row_sizes;
  std::uint64_t packed_rows = 0;  // the sum of row_sizes

  std::uint64_t raw_size() const {
    return std::uint64_t(source.width) * std::uint64_t(source.height);
  }
  // The row byte-count table and the rows.
  std::uint64_t packed_size(bool psb) const {
    return std::uint64_t(source.height) * (psb ? 4 : 2) + packed_rows;
  }
};

// Measures the PackBits rows of every plane on up to `workers` threads. Raises
// std::runtime_error "PSD PackBits row is too large" for a row past its table entry
// (65,535 bytes, 4,294,967,295 in PSB).
void measure_packbits_rows(std::vector<StoredPlane>& planes, bool psb, std::size_t workers);

// Where one measured plane goes in the output: PackBits puts its table at `table` and its
// rows from `rows` on; raw puts width x height bytes at `rows`.
struct PlanePlace {
  std::uint8_t* table = nullptr;
  std::uint8_t* rows = nullptr;
  bool packbits = false;
};

// Writes every plane to its place on up to `workers` threads.
void write_planes(const std::vector<StoredPlane>& planes, const std::vector<PlanePlace>& places,
                  bool psb, std::size_t workers);

// One layer channel encoded on the calling thread into its own bytes: PackBits when
// strictly smaller than raw, else raw (what encode_channel makes of the same plane).
EncodedChannel encode_channel_from(std::uint16_t id, const PlaneSource& source, bool psb);

// Work shared out per call: the bytes the planes' samples cover.
std::uint64_t plane_work_bytes(const std::vector<StoredPlane>& planes);

}  // namespace kestro::psd
