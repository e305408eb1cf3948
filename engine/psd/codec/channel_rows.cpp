// Row-by-row decoding of 8-bit channel planes: raw rows in place, PackBits rows through one
// row buffer, zlib streams inflated whole into mapped memory (libdeflate), or a chunk of rows
// at a time (zlib) for planes too large to hold twice.
#include "psd/codec/channel_rows.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "psd/codec/detail/packbits_rows.h"
#include "psd/codec/stored_plane_bounds.h"

namespace kestro::psd {

namespace {

// The same bounds as the whole-plane decoders, so that a plane fails here exactly when
// read_channel_data would refuse it.
constexpr std::uint64_t kPackBitsMaxExpansion = 64;
// zlib counts its input in 32-bit units; longer inputs are handed over in pieces.
constexpr std::size_t kInflateInputPiece = std::size_t{1} << 30;
// Rows are inflated this many bytes at a time: zlib copies what each call produces into its
// window and leaves its fast loop near the end of every output buffer, so a row at a time
// would cost twice as much as one call for the plane.
constexpr std::size_t kInflateChunk = 256 * 1024;
// Planes up to this size are inflated whole with libdeflate, at about twice zlib's speed, into
// memory held while their rows are read (or straight into the caller's plane, read_rows);
// larger ones are streamed a chunk at a time with zlib, so that a large layer is not held
// twice while it is read.
constexpr std::uint64_t kWholePlaneInflate = 16 * 1024 * 1024;

std::uint32_t row_count_at(std::span<const std::uint8_t> table, std::size_t row, bool psb) {
  if (psb) {
    const std::uint8_t* p = table.data() + row * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | p[3];
  }
  const std::uint8_t* p = table.data() + row * 2;
  return static_cast<std::uint32_t>((p[0] << 8) | p[1]);
}

}  // namespace

struct ChannelRowDecoder::Inflater {
  z_stream stream{};
  bool started = false;
  bool ended = false;
  std::span<const std::uint8_t> input;

  ~Inflater() {
    if (started) inflateEnd(&stream);
  }

  void feed() {
    if (stream.avail_in == 0 && !input.empty()) {
      const std::size_t piece = std::min(input.size(), kInflateInputPiece);
      stream.next_in = const_cast<Bytef*>(input.data());
      stream.avail_in = static_cast<uInt>(piece);
      input = input.subspan(piece);
    }
  }

  // Fills `out` completely; false when the stream fails or ends first.
  bool fill(std::uint8_t* out, std::size_t size) {
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(size);
    while (stream.avail_out > 0) {
      if (ended) return false;
      feed();
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended = true;
      } else if (status != Z_OK) {
        return false;  // damaged data, or input exhausted before the plane was whole
      }
    }
    return true;
  }

  // The stream must end without giving one byte more.
  bool end() {
    if (ended) return true;
    std::uint8_t extra = 0;
    stream.next_out = &extra;
    stream.avail_out = 1;
    while (!ended) {
      feed();
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (stream.avail_out == 0) return false;
      if (status == Z_STREAM_END) return true;
      if (status != Z_OK) return false;
    }
    return true;
  }
};

ChannelRowDecoder::ChannelRowDecoder(std::uint16_t compression,
                                     std::span<const std::uint8_t> stored, int width, int height,
                                     bool psb)
    : compression_(compression),
      stored_(stored),
      width_(std::size_t(std::max(width, 0))),
      height_(std::size_t(std::max(height, 0))),
      psb_(psb) {
  const std::uint64_t plane_bytes = std::uint64_t(width_) * height_;
  switch (compression) {
    case 0:
      failed_ = stored.size() < plane_bytes;
      break;
    case 1: {
      const std::uint64_t table = std::uint64_t(height_) * (psb ? 4 : 2);
      if (table > stored.size()) {
        failed_ = true;
        break;
      }
      std::uint64_t rows = 0;
      for (std::size_t y = 0; y < height_; ++y) rows += row_count_at(stored, y, psb);
      failed_ = rows > stored.size() - table ||
                plane_bytes > kPackBitsMaxExpansion * 2 * (rows + 2 * std::uint64_t(height_));
      data_offset_ = static_cast<std::size_t>(table);
      buffer_.resize(width_);
      break;
    }
    case 2:
    case 3: {
      if (plane_bytes > kMaxInflateRatio * stored.size() + kInflateSlack) {
        failed_ = true;
        break;
      }
      if (plane_bytes <= kWholePlaneInflate) {
        // Inflated when the first row is asked for (or at finish).
        whole_plane_ = true;
        break;
      }
      if (std::max(width_, kInflateChunk) > std::numeric_limits<uInt>::max()) {
        failed_ = true;
        break;
      }
      inflater_ = std::make_unique<Inflater>();
      inflater_->input = stored;
      inflater_->feed();
      inflater_->stream.zalloc = mapped_zlib_alloc;
      inflater_->stream.zfree = mapped_zlib_free;
      if (inflateInit(&inflater_->stream) != Z_OK) {
        failed_ = true;
        break;
      }
      inflater_->started = true;
      chunk_rows_ = std::max<std::size_t>(1, kInflateChunk / std::max<std::size_t>(width_, 1));
      chunk_rows_ = std::min(chunk_rows_, height_);
      scratch_ = MappedScratch(chunk_rows_ * width_);
      break;
    }
    default:
      failed_ = true;
  }
}

ChannelRowDecoder::~ChannelRowDecoder() = default;

const std::uint8_t* ChannelRowDecoder::next_row() {
  if (failed_ || row_ >= height_) return nullptr;
  const std::uint8_t* row = nullptr;
  if (compression_ == 0) {
    row = stored_.data() + row_ * width_;
  } else if (compression_ == 1) {
    row = next_packbits_row();
  } else {
    row = next_inflated_row();
  }
  ++row_;
  return row;
}

void ChannelRowDecoder::skip_rows(std::size_t count) {
  if (failed_ || compression_ > 1) return;
  const std::size_t end = std::min(height_, row_ + count);
  if (compression_ == 1) {
    for (std::size_t y = row_; y < end; ++y) data_offset_ += row_count_at(stored_, y, psb_);
  }
  row_ = end;
}

const std::uint8_t* ChannelRowDecoder::next_packbits_row() {
  const std::size_t count = row_count_at(stored_, row_, psb_);
  if (decode_packbits_row_into(stored_.subspan(data_offset_, count), buffer_)) {
    ++damaged_rows_;
  }
  data_offset_ += count;
  return buffer_.data();
}

bool ChannelRowDecoder::inflate_whole_plane(std::uint8_t* out) {
  inflated_ = true;
  if (!inflate_zlib_stream(stored_, {out, width_ * height_})) failed_ = true;
  return !failed_;
}

void ChannelRowDecoder::undo_prediction(std::uint8_t* row) const {
  if (compression_ != 3) return;
  // Each byte was stored as its difference from the byte before it in the row.
  std::uint8_t previous = 0;
  for (std::size_t x = 0; x < width_; ++x) {
    previous = static_cast<std::uint8_t>(previous + row[x]);
    row[x] = previous;
  }
}

const std::uint8_t* ChannelRowDecoder::next_inflated_row() {
  std::uint8_t* row = nullptr;
  if (whole_plane_) {
    if (!inflated_) {
      scratch_ = MappedScratch(width_ * height_);
      if (!inflate_whole_plane(scratch_.data())) return nullptr;
    }
    row = scratch_.data() + row_ * width_;
  } else {
    const std::size_t in_chunk = row_ % chunk_rows_;
    if (in_chunk == 0) {
      // The last chunk asks for exactly the rows left, so a stream one byte too long fails.
      const std::size_t rows = std::min(chunk_rows_, height_ - row_);
      if (!inflater_->fill(scratch_.data(), rows * width_)) {
        failed_ = true;
        return nullptr;
      }
    }
    row = scratch_.data() + in_chunk * width_;
  }
  undo_prediction(row);
  return row;
}

bool ChannelRowDecoder::read_rows(std::uint8_t* out) {
  if (whole_plane_ && !inflated_ && row_ == 0 && width_ > 0 && height_ > 0) {
    // Straight into the caller's plane, without memory of its own.
    if (!inflate_whole_plane(out)) return false;
    for (std::size_t y = 0; y < height_; ++y) undo_prediction(out + y * width_);
    row_ = height_;
    return true;
  }
  while (row_ < height_) {
    const std::uint8_t* row = next_row();
    if (row == nullptr) return false;
    std::memcpy(out, row, width_);
    out += width_;
  }
  return true;
}

bool ChannelRowDecoder::finish() {
  if (failed_) return false;
  // A stream of which no row was asked for (a plane of no rows or no columns) is checked all
  // the same.
  if (whole_plane_ && !inflated_) {
    scratch_ = MappedScratch(width_ * height_);
    return inflate_whole_plane(scratch_.data());
  }
  if (inflater_ && !inflater_->end()) {
    failed_ = true;
  }
  return !failed_;
}

}  // namespace kestro::psd
