// PixelMemory: one block of pixel bytes, the allocation behind pixel buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// A fixed-size block of bytes that never moves. Blocks of at least kLargePixelBlockBytes are
// mapped from the system directly, aligned to 2 MiB and advised for transparent huge pages,
// so that their first touch costs one fault per huge page and freeing them returns the
// memory at once; smaller blocks come from the C allocator.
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

 private:
  enum class Source { heap, mapping, vector };
  PixelMemory() = default;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Source source_ = Source::heap;
  void* mapping_ = nullptr;  // start of the mapping (before alignment) for Source::mapping
  std::size_t mapping_size_ = 0;
  std::vector<std::uint8_t> vector_;
};

}  // namespace kestro
