// Copy-on-write pixel storage in bands of rows: construction, detaching and range-checked
// access.
#include "model/pixel_buffer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "model/pixel_memory.h"

namespace kestro {

// Who may write what is told by reference counts alone, with nothing kept beside them: a
// buffer writes bytes in place only while it alone holds the storage (its count is 1) and the
// storage alone holds the band of those bytes (the band's count is 1). Every way of sharing
// (a copy of a buffer, a copy of a storage's bands, bands shared with a buffer computed
// afresh) raises a count, so none has anything else to keep up to date.

// One band of rows. Its bytes lie in `memory`, which it may share with the other bands of
// the buffer it was made for; no other band covers the same bytes. A band is written in
// place only while one storage holds it, in one place (a buffer of one repeated row holds
// one band in many places, which its reference count tells).
struct PixelBand {
  std::shared_ptr<PixelMemory> memory;
  std::uint8_t* bytes = nullptr;
};

// The storage of a buffer: its bands in row order. Shared between copies of the buffer and
// changed only while one buffer holds it.
struct PixelBands {
  std::size_t size = 0;    // all bytes
  std::size_t stride = 0;  // bytes of a row
  int height = 0;
  int shift = 0;  // rows per band = 1 << shift
  std::vector<std::shared_ptr<PixelBand>> bands;
  // The bands lie one after another in the first band's memory.
  bool contiguous = true;
  // The rows joined into one block for whole-buffer reads of a storage in pieces.
  std::mutex joined_mutex;
  std::shared_ptr<PixelMemory> joined;
  std::atomic<const std::uint8_t*> joined_bytes{nullptr};

  int rows_per_band() const { return 1 << shift; }
  std::size_t band_bytes(std::size_t index) const {
    const std::size_t first = index << shift;
    const std::size_t rows = std::min<std::size_t>(std::size_t(1) << shift, std::size_t(height) - first);
    return rows * stride;
  }
  std::uint8_t* first_byte() const { return bands.empty() ? nullptr : bands.front()->bytes; }
};

namespace {

// Bands hold about this many bytes: a small edit of a large image copies a few of them.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;

std::uint64_t checked_byte_count(int width, int height, PixelFormat format) {
  if (width < 0 || height < 0) {
    throw std::invalid_argument("PixelBuffer dimensions cannot be negative");
  }
  const std::uint64_t pixel_bytes = bytes_per_pixel(format);
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels != 0 && pixel_bytes > std::numeric_limits<std::uint64_t>::max() / pixels) {
    throw std::overflow_error("PixelBuffer allocation would overflow");
  }
  const std::uint64_t size = pixels * pixel_bytes;
  if (size > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()) / 2) {
    throw std::length_error("PixelBuffer allocation is larger than memory can hold");
  }
  return size;
}

int band_shift(std::size_t stride) {
  if (stride == 0 || stride >= kBandBytes) return 0;
  return std::bit_width(kBandBytes / stride) - 1;
}

// Bands over `memory`, which holds the rows one after another.
std::shared_ptr<PixelBands> bands_over(std::shared_ptr<PixelMemory> memory, std::size_t stride,
                                       int height) {
  auto storage = std::make_shared<PixelBands>();
  storage->size = memory->size();
  storage->stride = stride;
  storage->height = height;
  storage->shift = band_shift(stride);
  if (storage->size != 0) {
    const std::size_t count = (std::size_t(height) + storage->rows_per_band() - 1) >> storage->shift;
    storage->bands.reserve(count);
    const std::size_t step = stride << storage->shift;
    for (std::size_t i = 0; i < count; ++i) {
      storage->bands.push_back(std::make_shared<PixelBand>(PixelBand{memory, memory->data() + i * step}));
    }
  }
  return storage;
}

// The storage a buffer without one gets at its first write: no bytes.
std::shared_ptr<PixelBands> empty_bands(std::size_t stride) {
  auto storage = std::make_shared<PixelBands>();
  storage->stride = stride;
  storage->shift = band_shift(stride);
  return storage;
}

std::shared_ptr<PixelBands> copy_of(const PixelBands& source) {
  auto copy = std::make_shared<PixelBands>();
  copy->size = source.size;
  copy->stride = source.stride;
  copy->height = source.height;
  copy->shift = source.shift;
  copy->bands = source.bands;
  copy->contiguous = source.contiguous;
  return copy;
}

// Copies the rows of every band, in order, into `out`.
void gather(const PixelBands& storage, std::uint8_t* out) {
  for (std::size_t i = 0; i < storage.bands.size(); ++i) {
    const std::size_t bytes = storage.band_bytes(i);
    std::memcpy(out, storage.bands[i]->bytes, bytes);
    out += bytes;
  }
}

// A reference count read as 1 means every other holder has let go; their release of the
// count orders what they did before it, and this fence makes the writes that follow wait for
// it (the count itself is read relaxed). ThreadSanitizer does not take fences; it sees the
// count's own atomics.
void acquire_after_count() {
#if !defined(__SANITIZE_THREAD__)
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

void drop_joined(PixelBands& storage) {
  if (storage.joined) {
    storage.joined.reset();
    storage.joined_bytes.store(nullptr, std::memory_order_relaxed);
  }
}

// True when no other storage holds any band of `storage` (which one buffer holds alone).
bool holds_every_band(const PixelBands& storage) {
  for (const std::shared_ptr<PixelBand>& band : storage.bands) {
    if (band.use_count() != 1) return false;
  }
  acquire_after_count();
  return true;
}

// What a whole-buffer write keeps of the bytes when they move to a block of their own.
enum class OldBytes { keep, zero, drop };

struct WritableBlock {
  std::span<std::uint8_t> bytes;
  bool fresh = false;  // a new block rather than the rows in place
  PixelMemory* memory = nullptr;  // the block the bytes lie in
};

// Every whole-buffer write (mutable_bytes, clear) takes its bytes here: the rows in place
// when the buffer holds its storage and every band of it alone and the bands lie in one
// block; otherwise a new block of the buffer's own, holding the rows (`keep`), zeros or
// unspecified bytes. Without storage the buffer gets a new, empty one.
WritableBlock writable_block(std::shared_ptr<PixelBands>& storage, std::size_t stride, OldBytes old) {
  if (!storage) {
    storage = empty_bands(stride);
    return {};
  }
  const PixelBands& current = *storage;
  if (storage.use_count() == 1) {
    // Held alone: whatever a buffer that shared it did before letting go happens before the
    // writes that follow.
    acquire_after_count();
    drop_joined(*storage);
    if (current.size == 0) return {};
    if (current.contiguous && holds_every_band(current)) {
      return {{current.first_byte(), current.size}, false, current.bands.front()->memory.get()};
    }
  } else if (current.size == 0) {
    storage = copy_of(current);
    return {};
  }
  // The other holders keep the bands (and the joined copy) as they are.
  std::shared_ptr<PixelMemory> memory = PixelMemory::allocate(current.size, old == OldBytes::zero);
  if (old == OldBytes::keep) gather(current, memory->data());
  PixelMemory* block = memory.get();
  storage = bands_over(std::move(memory), current.stride, current.height);
  return {{storage->first_byte(), storage->size}, true, block};
}

}  // namespace

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  const std::uint64_t size = checked_byte_count(width, height, format);
  storage_ = bands_over(PixelMemory::allocate(std::size_t(size), true), std::size_t(stride_bytes()), height);
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes)
    : width_(width), height_(height), format_(format) {
  if (checked_byte_count(width, height, format) != bytes.size()) {
    throw std::invalid_argument("PixelBuffer bytes do not match its dimensions");
  }
  storage_ = bands_over(PixelMemory::adopt(std::move(bytes)), std::size_t(stride_bytes()), height);
}

PixelBuffer PixelBuffer::uninitialized(int width, int height, PixelFormat format) {
  PixelBuffer buffer;
  buffer.format_ = format;
  const std::uint64_t size = checked_byte_count(width, height, format);
  buffer.width_ = width;
  buffer.height_ = height;
  buffer.storage_ = bands_over(PixelMemory::allocate(std::size_t(size), false),
                               std::size_t(buffer.stride_bytes()), height);
  return buffer;
}

PixelBuffer PixelBuffer::repeating_row(int width, int height, PixelFormat format, std::span<const std::uint8_t> row,
                                       int own_first, int own_count) {
  PixelBuffer buffer;
  buffer.format_ = format;
  const std::uint64_t size = checked_byte_count(width, height, format);
  buffer.width_ = width;
  buffer.height_ = height;
  const std::size_t stride = std::size_t(buffer.stride_bytes());
  if (row.size() != stride) throw std::invalid_argument("PixelBuffer row does not match its width");
  auto storage = std::make_shared<PixelBands>();
  storage->size = std::size_t(size);
  storage->stride = stride;
  storage->height = height;
  storage->shift = band_shift(stride);
  const auto filled = [&](std::size_t rows) {
    std::shared_ptr<PixelMemory> memory = PixelMemory::allocate(rows * stride, false);
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(memory->data() + r * stride, row.data(), stride);
    std::uint8_t* first = memory->data();
    return std::make_shared<PixelBand>(PixelBand{std::move(memory), first});
  };
  if (storage->size != 0) {
    const std::size_t per_band = std::size_t(storage->rows_per_band());
    const std::size_t count = (std::size_t(height) + per_band - 1) >> storage->shift;
    const std::int64_t own_end = std::int64_t{own_first} + std::max(own_count, 0);
    std::shared_ptr<PixelBand> shared;
    storage->bands.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t first = std::int64_t(i << storage->shift);
      const std::size_t rows = storage->band_bytes(i) / stride;
      const bool own = rows < per_band || (own_first < first + std::int64_t(rows) && own_end > first);
      if (own) {
        storage->bands.push_back(filled(rows));
      } else {
        if (!shared) shared = filled(per_band);
        storage->bands.push_back(shared);
      }
    }
    storage->contiguous = count == 1;
  }
  buffer.storage_ = std::move(storage);
  return buffer;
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

std::size_t PixelBuffer::byte_size() const { return storage_ ? storage_->size : 0; }

std::int64_t PixelBuffer::stride_bytes() const {
  return std::int64_t{width_} * static_cast<std::int64_t>(bytes_per_pixel(format_));
}

int PixelBuffer::band_rows() const {
  return storage_ ? storage_->rows_per_band() : 1 << band_shift(std::size_t(stride_bytes()));
}

bool PixelBuffer::contiguous() const { return !storage_ || storage_->contiguous; }

PixelBands& PixelBuffer::own_bands() {
  if (!storage_) {
    storage_ = empty_bands(std::size_t(stride_bytes()));
  } else if (storage_.use_count() > 1) {
    storage_ = copy_of(*storage_);
  } else {
    // Held alone: whatever a buffer that shared it did before letting go (a copy of its
    // bands, its reads) happens before the writes that follow.
    acquire_after_count();
  }
  return *storage_;
}

std::span<const std::uint8_t> PixelBuffer::const_bytes() const {
  if (!storage_ || storage_->size == 0) return {};
  PixelBands& storage = *storage_;
  if (storage.contiguous) return {storage.first_byte(), storage.size};
  if (const std::uint8_t* joined = storage.joined_bytes.load(std::memory_order_acquire)) {
    return {joined, storage.size};
  }
  const std::lock_guard lock(storage.joined_mutex);
  if (!storage.joined) {
    storage.joined = PixelMemory::allocate(storage.size, false);
    gather(storage, storage.joined->data());
    storage.joined_bytes.store(storage.joined->data(), std::memory_order_release);
  }
  return {storage.joined->data(), storage.size};
}

std::span<std::uint8_t> PixelBuffer::mutable_bytes() {
  const WritableBlock block = writable_block(storage_, std::size_t(stride_bytes()), OldBytes::keep);
  if (block.memory != nullptr) block.memory->mark_written();
  return block.bytes;
}

const std::uint8_t* PixelBuffer::readable_row(int y) const {
  const PixelBands& storage = *storage_;
  const std::size_t index = std::size_t(y) >> storage.shift;
  const std::size_t within = std::size_t(y) & (std::size_t(storage.rows_per_band()) - 1);
  return storage.bands[index]->bytes + within * storage.stride;
}

std::uint8_t* PixelBuffer::writable_row(int y) {
  PixelBands& storage = own_bands();
  drop_joined(storage);
  std::shared_ptr<PixelBand>& band = storage.bands[std::size_t(y) >> storage.shift];
  if (band.use_count() == 1) {
    acquire_after_count();
    band->memory->mark_written();
  } else {
    const std::size_t bytes = storage.band_bytes(std::size_t(y) >> storage.shift);
    std::shared_ptr<PixelMemory> memory = PixelMemory::allocate(bytes, false);
    std::memcpy(memory->data(), band->bytes, bytes);
    std::uint8_t* first = memory->data();
    band = std::make_shared<PixelBand>(PixelBand{std::move(memory), first});
    storage.contiguous = storage.bands.size() == 1;
  }
  const std::size_t within = std::size_t(y) & (std::size_t(storage.rows_per_band()) - 1);
  return band->bytes + within * storage.stride;
}

std::span<const std::uint8_t> PixelBuffer::row(int y) const {
  if (y < 0 || y >= height_) throw std::out_of_range("PixelBuffer row is out of range");
  const std::size_t stride = std::size_t(stride_bytes());
  if (stride == 0) return {};
  if (byte_size() == 0) throw std::out_of_range("PixelBuffer row is out of range");
  return {readable_row(y), stride};
}

std::span<std::uint8_t> PixelBuffer::row(int y) {
  if (y < 0 || y >= height_) throw std::out_of_range("PixelBuffer row is out of range");
  const std::size_t stride = std::size_t(stride_bytes());
  if (stride == 0) return {};
  if (byte_size() == 0) throw std::out_of_range("PixelBuffer row is out of range");
  return {writable_row(y), stride};
}

std::vector<const std::uint8_t*> PixelBuffer::row_starts() const {
  std::vector<const std::uint8_t*> rows;
  if (byte_size() == 0) return rows;
  rows.reserve(std::size_t(height_));
  for (int y = 0; y < height_; ++y) rows.push_back(readable_row(y));
  return rows;
}

void PixelBuffer::validate_coordinates(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("PixelBuffer coordinate is out of range");
  }
}

const std::uint8_t* PixelBuffer::pixel(int x, int y) const {
  validate_coordinates(x, y);
  if (byte_size() == 0) throw std::out_of_range("PixelBuffer coordinate is out of range");
  return readable_row(y) + std::size_t(x) * bytes_per_pixel(format_);
}

std::uint8_t* PixelBuffer::pixel(int x, int y) {
  validate_coordinates(x, y);
  if (byte_size() == 0) throw std::out_of_range("PixelBuffer coordinate is out of range");
  return writable_row(y) + std::size_t(x) * bytes_per_pixel(format_);
}

void PixelBuffer::clear(std::uint8_t value) {
  // Nothing of the old bytes survives: a buffer that must move gets new memory rather than a
  // copy of shared bands.
  const WritableBlock block =
      writable_block(storage_, std::size_t(stride_bytes()), value == 0 ? OldBytes::zero : OldBytes::drop);
  if (block.bytes.empty()) return;
  // Zeros are there already in a new zeroed block and in one nothing has written yet, which
  // a write would only make the system hand out.
  if (value == 0 && (block.fresh || block.memory->untouched())) return;
  block.memory->mark_written();
  std::memset(block.bytes.data(), value, block.bytes.size());
}

void PixelBuffer::share_equal_bands(const PixelBuffer& older) {
  if (!storage_ || !older.storage_ || storage_ == older.storage_ || width_ != older.width_ ||
      height_ != older.height_ || format_ != older.format_ || storage_->size == 0) {
    return;
  }
  const PixelBands& mine = *storage_;
  const PixelBands& theirs = *older.storage_;
  std::vector<bool> equal(mine.bands.size());
  bool any = false;
  for (std::size_t i = 0; i < mine.bands.size(); ++i) {
    equal[i] = mine.bands[i] == theirs.bands[i] ||
               std::memcmp(mine.bands[i]->bytes, theirs.bands[i]->bytes, mine.band_bytes(i)) == 0;
    any = any || equal[i];
  }
  if (!any) return;
  if (std::all_of(equal.begin(), equal.end(), [](bool e) { return e; })) {
    storage_ = older.storage_;
    return;
  }
  auto storage = std::make_shared<PixelBands>();
  storage->size = mine.size;
  storage->stride = mine.stride;
  storage->height = mine.height;
  storage->shift = mine.shift;
  storage->bands.reserve(mine.bands.size());
  for (std::size_t i = 0; i < mine.bands.size(); ++i) {
    if (equal[i]) {
      storage->bands.push_back(theirs.bands[i]);
      continue;
    }
    // A band of its own, so that the memory the whole buffer was computed in can go.
    const std::size_t bytes = mine.band_bytes(i);
    std::shared_ptr<PixelMemory> memory = PixelMemory::allocate(bytes, false);
    std::memcpy(memory->data(), mine.bands[i]->bytes, bytes);
    std::uint8_t* first = memory->data();
    storage->bands.push_back(std::make_shared<PixelBand>(PixelBand{std::move(memory), first}));
  }
  storage->contiguous = storage->bands.size() == 1;
  storage_ = std::move(storage);
}

const void* PixelBuffer::storage_identity() const {
  return byte_size() != 0 ? static_cast<const void*>(storage_.get()) : nullptr;
}

void PixelBuffer::visit_storage(const std::function<void(const void*, std::size_t)>& visit) const {
  if (byte_size() == 0) return;
  const PixelBands& storage = *storage_;
  for (std::size_t i = 0; i < storage.bands.size(); ++i) {
    const PixelBand& band = *storage.bands[i];
    visit(band.bytes, band.memory->untouched() ? 0 : storage.band_bytes(i));
  }
  if (const std::uint8_t* joined = storage.joined_bytes.load(std::memory_order_acquire)) {
    visit(joined, storage.size);
  }
}

}  // namespace kestro
