// Copy-on-write pixel storage: construction, detaching and range-checked access.
#include "model/pixel_buffer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kestro {
namespace {

const std::vector<std::uint8_t>& shared_empty_bytes() {
  static const std::vector<std::uint8_t> empty;
  return empty;
}

std::uint64_t checked_byte_count(int width, int height, PixelFormat format) {
  if (width < 0 || height < 0) {
    throw std::invalid_argument("PixelBuffer dimensions cannot be negative");
  }
  const std::uint64_t pixel_bytes = bytes_per_pixel(format);
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels != 0 && pixel_bytes > std::numeric_limits<std::uint64_t>::max() / pixels) {
    throw std::overflow_error("PixelBuffer allocation would overflow");
  }
  return pixels * pixel_bytes;
}

}  // namespace

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  const std::uint64_t size = checked_byte_count(width, height, format);
  // A count past what a vector can hold throws std::length_error before allocating.
  storage_ = std::make_shared<std::vector<std::uint8_t>>(size);
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes)
    : width_(width), height_(height), format_(format) {
  if (checked_byte_count(width, height, format) != bytes.size()) {
    throw std::invalid_argument("PixelBuffer bytes do not match its dimensions");
  }
  storage_ = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      format_(other.format_),
      storage_(std::move(other.storage_)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    format_ = other.format_;
    storage_ = std::move(other.storage_);
  }
  return *this;
}

bool PixelBuffer::empty() const { return width_ == 0 || height_ == 0 || byte_size() == 0; }

std::int64_t PixelBuffer::stride_bytes() const {
  return std::int64_t{width_} * static_cast<std::int64_t>(bytes_per_pixel(format_));
}

const std::vector<std::uint8_t>& PixelBuffer::const_bytes() const {
  return storage_ ? *storage_ : shared_empty_bytes();
}

std::vector<std::uint8_t>& PixelBuffer::mutable_bytes() {
  if (!storage_) {
    storage_ = std::make_shared<std::vector<std::uint8_t>>();
  } else if (storage_.use_count() > 1) {
    storage_ = std::make_shared<std::vector<std::uint8_t>>(*storage_);
  }
  return *storage_;
}

std::span<const std::uint8_t> PixelBuffer::data() const { return const_bytes(); }

std::span<std::uint8_t> PixelBuffer::data() { return mutable_bytes(); }

// The offsets are checked against the stored byte count as well as the dimensions: the
// writable byte vector can be resized by a caller, and the dimensions alone would then let
// a read run past the bytes.
std::size_t PixelBuffer::checked_row_offset(int y) const {
  const std::int64_t stride = stride_bytes();
  if (y < 0 || y >= height_ ||
      std::uint64_t(y) * std::uint64_t(stride) + std::uint64_t(stride) > byte_size()) {
    throw std::out_of_range("PixelBuffer row is out of range");
  }
  return static_cast<std::size_t>(std::int64_t{y} * stride);
}

std::size_t PixelBuffer::checked_pixel_offset(int x, int y) const {
  const std::uint64_t pixel_bytes = bytes_per_pixel(format_);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("PixelBuffer coordinate is out of range");
  }
  const std::uint64_t offset =
      std::uint64_t(y) * std::uint64_t(stride_bytes()) + std::uint64_t(x) * pixel_bytes;
  if (offset + pixel_bytes > byte_size()) {
    throw std::out_of_range("PixelBuffer coordinate is out of range");
  }
  return static_cast<std::size_t>(offset);
}

std::span<const std::uint8_t> PixelBuffer::row(int y) const {
  const std::size_t offset = checked_row_offset(y);
  return std::span<const std::uint8_t>(const_bytes()).subspan(
      offset, static_cast<std::size_t>(stride_bytes()));
}

std::span<std::uint8_t> PixelBuffer::row(int y) {
  const std::size_t offset = checked_row_offset(y);
  return std::span<std::uint8_t>(mutable_bytes())
      .subspan(offset, static_cast<std::size_t>(stride_bytes()));
}

const std::uint8_t* PixelBuffer::pixel(int x, int y) const {
  return const_bytes().data() + checked_pixel_offset(x, y);
}

std::uint8_t* PixelBuffer::pixel(int x, int y) {
  const std::size_t offset = checked_pixel_offset(x, y);
  return mutable_bytes().data() + offset;
}

void PixelBuffer::validate_coordinates(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("PixelBuffer coordinate is out of range");
  }
}

void PixelBuffer::clear(std::uint8_t value) {
  std::vector<std::uint8_t>& bytes = mutable_bytes();
  std::fill(bytes.begin(), bytes.end(), value);
}

}  // namespace kestro
