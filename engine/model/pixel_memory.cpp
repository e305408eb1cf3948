// Pixel blocks: large ones mapped on huge-page boundaries, small ones from the C allocator.
#include "model/pixel_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace kestro {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kSmallPageBytes = 4096;

std::size_t round_up(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

std::shared_ptr<PixelMemory> PixelMemory::allocate(std::size_t size, bool zeroed) {
  if (size > std::size_t(std::numeric_limits<std::ptrdiff_t>::max()) - 2 * kHugePageBytes) {
    throw std::length_error("PixelBuffer allocation is larger than memory can hold");
  }
  std::shared_ptr<PixelMemory> block(new PixelMemory());
  block->size_ = size;
  if (size == 0) return block;
  if (size < kLargePixelBlockBytes) {
    void* bytes = zeroed ? std::calloc(size, 1) : std::malloc(size);
    if (bytes == nullptr) throw std::bad_alloc();
    block->data_ = static_cast<std::uint8_t*>(bytes);
    return block;
  }
  // Fresh mappings read as zero, so a zeroed block costs nothing until it is touched. The
  // mapping starts on a 2 MiB boundary (it is over-allocated by one huge page and trimmed),
  // and its whole huge pages are advised for transparent huge pages. The tail past the last
  // whole huge page stays in small pages: a huge page there would hold up to 2 MiB that no
  // pixel uses, resident all the same.
  const std::size_t length = round_up(size, kSmallPageBytes);
  const std::size_t reserved = length + kHugePageBytes;
  void* mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = round_up(start, kHugePageBytes);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t end = start + reserved;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  ::madvise(reinterpret_cast<void*>(aligned), size / kHugePageBytes * kHugePageBytes, MADV_HUGEPAGE);
  block->source_ = Source::mapping;
  block->mapping_ = reinterpret_cast<void*>(aligned);
  block->mapping_size_ = length;
  block->data_ = reinterpret_cast<std::uint8_t*>(aligned);
  block->untouched_.store(zeroed, std::memory_order_relaxed);
  return block;
}

std::shared_ptr<PixelMemory> PixelMemory::adopt(std::vector<std::uint8_t> bytes) {
  std::shared_ptr<PixelMemory> block(new PixelMemory());
  block->source_ = Source::vector;
  block->vector_ = std::move(bytes);
  block->data_ = block->vector_.data();
  block->size_ = block->vector_.size();
  return block;
}

PixelMemory::~PixelMemory() {
  switch (source_) {
    case Source::heap:
      std::free(data_);
      break;
    case Source::mapping:
      ::munmap(mapping_, mapping_size_);
      break;
    case Source::vector:
      break;
  }
}

}  // namespace kestro
