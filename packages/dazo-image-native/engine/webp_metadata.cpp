// Removing metadata chunks from a WebP file's bytes.
#include "webp_metadata.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace dazo::image {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
// Flags of the extended header (VP8X) that announce the chunks removed here.
constexpr unsigned kIccFlag = 0x20;
constexpr unsigned kExifFlag = 0x08;
constexpr unsigned kXmpFlag = 0x04;

std::uint32_t read_u32le(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) throw std::runtime_error("WebP file ends inside a chunk header");
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

void write_u32le(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool is_metadata(std::string_view fourcc) { return fourcc == "EXIF" || fourcc == "XMP " || fourcc == "ICCP"; }

}  // namespace

// RIFF container of a WebP file (little-endian sizes):
//   "RIFF"  u32 riff_size (bytes after this field)  "WEBP"
//   chunks: fourcc[4]  u32 size  payload[size]  one pad byte when size is odd
//   "VP8X" (extended header, first chunk): u8 flags, 3 reserved, 24-bit width - 1, 24-bit height - 1
std::string webp_without_metadata(std::string_view file) {
  if (file.size() < kHeaderSize || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WEBP") {
    throw std::runtime_error("not a WebP file");
  }
  const std::uint64_t riff_size = read_u32le(file, 4);
  if (riff_size + 8 > file.size()) throw std::runtime_error("WebP file shorter than its RIFF size");
  const std::size_t end = static_cast<std::size_t>(riff_size + 8);

  std::string out(file.substr(0, kHeaderSize));
  out.reserve(end);
  std::size_t at = kHeaderSize;
  while (at < end) {
    if (end - at < kChunkHeaderSize) throw std::runtime_error("WebP file ends inside a chunk header");
    const std::string_view fourcc = file.substr(at, 4);
    const std::uint64_t size = read_u32le(file, at + 4);
    const std::uint64_t padded = size + (size & 1);
    if (padded > end - at - kChunkHeaderSize) throw std::runtime_error("WebP chunk runs past the end of the file");
    const std::size_t chunk_end = at + kChunkHeaderSize + static_cast<std::size_t>(padded);
    if (!is_metadata(fourcc)) {
      const std::size_t copied = out.size();
      out.append(file.substr(at, chunk_end - at));
      if (fourcc == "VP8X" && size >= 1) {
        const unsigned flags = static_cast<unsigned char>(out[copied + kChunkHeaderSize]);
        out[copied + kChunkHeaderSize] = static_cast<char>(flags & ~(kIccFlag | kExifFlag | kXmpFlag));
      }
    }
    at = chunk_end;
  }
  write_u32le(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  return out;
}

}  // namespace dazo::image
