// Decoding one 8-bit channel plane row by row, straight from its stored bytes, for readers
// that interleave planes into pixels or build a plane by appending its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "psd/codec/mapped_scratch.h"

namespace kestro::psd {

// The rows of one plane of 8-bit samples stored raw (0), as PackBits behind its row table
// (1), or as one zlib stream without (2) or with (3) prediction. Whatever read_channel_data
// would refuse before producing a sample (a short table, rows past the stored bytes, a
// plane larger than its bytes can justify, an inflated size the input cannot reach) marks
// the plane failed at construction. A zlib stream that breaks off, or does not end right
// after the last row, fails while rows are read (a plane of up to 16 MiB is inflated whole
// when its first row is asked for, so it fails there) or at finish; the rows handed out
// before then are to be dropped by the caller. Damaged PackBits rows are decoded as far as
// they go, the rest of the row 0, and counted.
class ChannelRowDecoder {
 public:
  ChannelRowDecoder(std::uint16_t compression, std::span<const std::uint8_t> stored, int width,
                    int height, bool psb);
  ~ChannelRowDecoder();
  ChannelRowDecoder(const ChannelRowDecoder&) = delete;
  ChannelRowDecoder& operator=(const ChannelRowDecoder&) = delete;

  bool failed() const { return failed_; }
  // The next row, `width` bytes, valid until the next call; null once the plane failed.
  const std::uint8_t* next_row();
  // Moves past the next `count` rows without decoding them: raw and PackBits planes only
  // (a zlib stream must be inflated from its start).
  void skip_rows(std::size_t count);
  // The rows not read yet, one after the other into `out` (width bytes each): what next_row
  // would give. A ZIP plane inflated whole of which no row was read goes straight into `out`.
  // False when a row is missing (next_row would give null).
  bool read_rows(std::uint8_t* out);
  // After the last row: false when a zlib stream does not end exactly there.
  bool finish();
  std::size_t damaged_rows() const { return damaged_rows_; }

 private:
  struct Inflater;

  const std::uint8_t* next_packbits_row();
  const std::uint8_t* next_inflated_row();
  bool inflate_whole_plane(std::uint8_t* out);
  void undo_prediction(std::uint8_t* row) const;

  std::uint16_t compression_;
  std::span<const std::uint8_t> stored_;
  std::size_t width_;
  std::size_t height_;
  bool psb_;
  bool failed_ = false;
  std::size_t row_ = 0;
  std::size_t damaged_rows_ = 0;
  std::size_t data_offset_ = 0;  // PackBits: where the next row's bytes start
  bool whole_plane_ = false;      // ZIP: inflated whole
  bool inflated_ = false;         // ZIP, inflated whole: done
  std::size_t chunk_rows_ = 1;   // ZIP, streamed: rows inflated per call
  std::vector<std::uint8_t> buffer_;  // PackBits: the row
  MappedScratch scratch_;             // ZIP: the plane, or the chunk of rows
  std::unique_ptr<Inflater> inflater_;  // ZIP, streamed
};

}  // namespace kestro::psd
