// PixelMemory: one block of pixel bytes, the allocation behind pixel buffers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// A fixed-size block of bytes that never moves. Blocks of at least kLargePixelBlockBytes are
// mapped from the system directly, aligned to 2 MiB with their whole huge pages advised for
// transparent huge pages, so that their first touch costs one fault per huge page and
// freeing them returns the memory at once; smaller blocks come from the C allocator.
//
// A zeroed mapped block takes no memory from the system until it is written (reading it
// sees the system's shared zero page), so a blank layer costs nothing while nobody paints
// it. Such a block says so (untouched()) until the first write through a pixel buffer,
// which marks it written (mark_written()); the history's accounting counts it as nothing
// until then. Only the writing accessors of PixelBuffer mark blocks: code that writes
// through them needs nothing else.
class PixelMemory {
 public:
  static constexpr std::size_t kLargePixelBlockBytes = std::size_t{4} << 20;

  // `zeroed` blocks read as zero; others hold unspecified bytes until written. Throws
  // std::length_error for a size no allocation can hold and std::bad_alloc when the memory
  // cannot be had.
  static std::shared_ptr<PixelMemory> allocate(std::size_t size, bool zeroed);
  // Takes the vector's bytes as the block, without copying them.
  static std::shared_ptr<PixelMemory> adopt(std::vector<std::uint8_t> bytes);

  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  ~PixelMemory();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // True for a zeroed mapped block that no write has reached: it holds no memory of its own.
  bool untouched() const { return untouched_.load(std::memory_order_relaxed); }
  // Called before bytes of the block are written in place.
  void mark_written() {
    if (untouched_.load(std::memory_order_relaxed)) untouched_.store(false, std::memory_order_relaxed);
  }

 private:
  enum class Source { heap, mapping, vector };
  PixelMemory() = default;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Source source_ = Source::heap;
  void* mapping_ = nullptr;  // start of the mapping (before alignment) for Source::mapping
  std::size_t mapping_size_ = 0;
  std::vector<std::uint8_t> vector_;
  std::atomic<bool> untouched_{false};
};

}  // namespace kestro
