// Inflating ZIP-compressed channel data: one zlib stream into a buffer of the plane's size,
// with libdeflate's whole-buffer decompressor.
#include <libdeflate.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "psd/codec/detail/packbits_rows.h"
#include "psd/codec/stored_plane_bounds.h"

namespace kestro::psd {

namespace {

[[noreturn]] void fail_corrupt() {
  throw std::runtime_error("PSD zip-compressed channel data is corrupt");
}

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

}  // namespace

bool inflate_zlib_stream(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  // Without a place for the length it made, the stream must fill `out` exactly: one that ends
  // short fails, and so does one that would go on past it. The header and the Adler-32
  // checksum are checked; bytes after the stream's end are left unread.
  std::uint8_t none = 0;
  return libdeflate_zlib_decompress(decompressor.get(), input.data(), input.size(),
                                    out.empty() ? &none : out.data(), out.size(),
                                    nullptr) == LIBDEFLATE_SUCCESS;
}

std::vector<std::uint8_t> inflate_channel(std::span<const std::uint8_t> input,
                                          std::uint64_t expected) {
  // Output longer than deflate can make of the input is refused before anything is
  // allocated.
  if (expected > kMaxInflateRatio * input.size() + kInflateSlack) {
    fail_corrupt();
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(expected), 0);
  if (!inflate_zlib_stream(input, out)) {
    fail_corrupt();
  }
  return out;
}

}  // namespace kestro::psd
