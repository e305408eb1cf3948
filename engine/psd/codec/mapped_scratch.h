// Working memory of a decoder or encoder that is mapped from the system for each use.
//
// A read decodes many planes on several threads while it allocates the layers' pixels. Work
// buffers of a few hundred KiB taken from the C allocator would be freed into its heaps
// between longer-lived blocks, where the holes they leave stay resident until the read ends;
// mapped memory goes back to the system when it is freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestro::psd {

class MappedScratch {
 public:
  MappedScratch() = default;
  // At least `size` bytes (a megabyte or more on whole 2 MiB pages, advised for transparent
  // huge pages). Throws std::bad_alloc when the memory cannot be had.
  explicit MappedScratch(std::size_t size);
  ~MappedScratch();
  MappedScratch(MappedScratch&& other) noexcept;
  MappedScratch& operator=(MappedScratch&& other) noexcept;
  MappedScratch(const MappedScratch&) = delete;
  MappedScratch& operator=(const MappedScratch&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// zlib's allocation functions (zalloc and zfree of a z_stream) over mapped memory, for the
// state and window of streams that live while a read allocates pixels.
void* mapped_zlib_alloc(void* opaque, unsigned items, unsigned size);
void mapped_zlib_free(void* opaque, void* address);

}  // namespace kestro::psd
