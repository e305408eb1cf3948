// The display render: the composite with its coverage as alpha, written straight into the
// host's bytes at full size, or downscaled and copied out.
#include "editor/display_rendering.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "compositor/compositor.h"
#include "editor/editor_failure.h"
#include "tools/resample.h"

namespace kestro {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Bytes from the C allocator, which the host releases with dazo_editor_free. A large block
// starts on a 2 MiB boundary and is advised for transparent huge pages, so that the render
// writing it for the first time takes one fault per 2 MiB instead of one per 4 KiB.
std::uint8_t* host_bytes(std::size_t length) {
  void* bytes = nullptr;
  if (length >= 2 * kHugePageBytes) {
    const std::size_t rounded = (length + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    bytes = std::aligned_alloc(kHugePageBytes, rounded);
    if (bytes != nullptr) ::madvise(bytes, rounded, MADV_HUGEPAGE);
  } else {
    bytes = std::malloc(std::max<std::size_t>(length, 1));
  }
  if (bytes == nullptr) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(bytes);
}

}  // namespace

PixelBuffer flatten_rgba8(const Document& document) {
  PixelBuffer rgba = PixelBuffer::uninitialized(document.width(), document.height(), PixelFormat::rgba8());
  if (!rgba.empty()) Compositor().flatten_rgba8_into(document, rgba.data().data());
  return rgba;
}

std::uint8_t* render_document(const Document& document, int max_side, int* out_width,
                              int* out_height, std::size_t* out_len) {
  if (max_side < 0 || out_width == nullptr || out_height == nullptr || out_len == nullptr) {
    fail("渲染参数无效。");
  }
  const int width = document.width();
  const int height = document.height();
  int target_width = width;
  int target_height = height;
  const int longest = std::max(width, height);
  if (max_side != 0 && max_side < longest) {
    const double scale = static_cast<double>(max_side) / longest;
    target_width = std::max(1, static_cast<int>(std::lround(width * scale)));
    target_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  }
  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  if (target_width == width && target_height == height) {
    // Full size: the composite is written straight into the host's bytes.
    length = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
    bytes = host_bytes(length);
    try {
      if (length > 0) Compositor().flatten_rgba8_into(document, bytes);
    } catch (...) {
      std::free(bytes);
      throw;
    }
  } else {
    const PixelBuffer rgba = scale_pixels_resampled(flatten_rgba8(document), target_width, target_height);
    length = rgba.byte_size();
    bytes = host_bytes(length);
    const std::size_t row_bytes = std::size_t(target_width) * 4;
    for (int y = 0; y < target_height && length > 0; ++y) {
      std::memcpy(bytes + std::size_t(y) * row_bytes, rgba.row(y).data(), row_bytes);
    }
  }
  *out_width = target_width;
  *out_height = target_height;
  *out_len = length;
  return bytes;
}

}  // namespace kestro
