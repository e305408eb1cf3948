// Telling an image file that ends before its own structure does from one that is no image.
//
// libvips reports a file cut inside its headers in its loader's words ("VipsJpeg: Premature end
// of input file", "load failed", or ImageMagick's when no loader of its own takes the rest): the
// pipeline asks here whether the file it could not open was cut short, walking the structure the
// file's first bytes declare without decoding anything.
#include "cut_short_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace dazo::image {
namespace {

using namespace std::string_view_literals;

// The bytes of a source held in memory, or of a file read through a window of this size.
constexpr std::size_t kWindowSize = 64 * 1024;

class SourceBytes {
 public:
  explicit SourceBytes(std::string_view memory) : memory_(memory), size_(memory.size()) {}
  SourceBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  std::uint64_t size() const { return size_; }
  // Whether the source holds `count` bytes from `offset`.
  bool holds(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
  // True once a read of the file failed (it shrank, or the disc failed): the walk's verdict is
  // then void.
  bool read_failed() const { return read_failed_; }

  // The byte at offset, which the source holds.
  unsigned byte(std::uint64_t offset) {
    if (fd_ < 0) return static_cast<unsigned char>(memory_[offset]);
    if (offset < window_start_ || offset - window_start_ >= window_.size()) fill_window(offset);
    return window_.empty() ? 0 : static_cast<unsigned char>(window_[offset - window_start_]);
  }

  // `count` (at most 8) bytes from offset as one number, most or least significant byte first.
  std::uint64_t number(std::uint64_t offset, int count, bool little_endian) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t next = byte(offset + (little_endian ? count - 1 - i : i));
      value = value << 8 | next;
    }
    return value;
  }

 private:
  void fill_window(std::uint64_t offset) {
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, size_ - offset)));
    window_start_ = offset;
    for (std::size_t got = 0; got < window_.size();) {
      const ssize_t n = ::pread(fd_, window_.data() + got, window_.size() - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        read_failed_ = true;
        window_.clear();
        return;
      }
      got += static_cast<std::size_t>(n);
    }
  }

  std::string_view memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string window_;
  std::uint64_t window_start_ = 0;
  bool read_failed_ = false;
};

// JPEG
// ====

constexpr unsigned kJpegStartOfImage = 0xd8;
constexpr unsigned kJpegEndOfImage = 0xd9;
constexpr unsigned kJpegStartOfScan = 0xda;

// Markers without a length: TEM and the restart markers.
bool standalone_marker(unsigned code) { return code == 0x01 || (code >= 0xd0 && code <= 0xd7); }

// After the start-of-image marker (FF D8), marker segments up to the first start of scan:
//   FF | code | length u16 BE (counting itself, at least 2) | payload (length - 2 bytes)
// Like libjpeg, the walk skips stray bytes before a marker, runs of FF fill bytes and FF 00.
bool jpeg_cut_short(SourceBytes& bytes) {
  const std::uint64_t size = bytes.size();
  std::uint64_t at = 2;
  for (;;) {
    while (at < size && bytes.byte(at) != 0xff) ++at;
    while (at < size && bytes.byte(at) == 0xff) ++at;
    if (at >= size) return true;
    const unsigned code = bytes.byte(at++);
    // Closed before its first scan: the file holds no image data.
    if (code == kJpegEndOfImage) return true;
    // libjpeg refuses a second start of image.
    if (code == kJpegStartOfImage) return false;
    if (code == 0x00 || standalone_marker(code)) continue;
    if (!bytes.holds(at, 2)) return true;
    const std::uint64_t length = bytes.number(at, 2, false);
    if (length < 2) return false;
    if (!bytes.holds(at, length)) return true;
    // The scan's data is read as rows are decoded, and checked there.
    if (code == kJpegStartOfScan) return false;
    at += length;
  }
}

// PNG
// ===

constexpr std::uint64_t kPngSignatureSize = 8;
constexpr std::uint64_t kPngMaxChunkLength = 0x7fffffff;

// After the 8-byte signature, chunks up to the first image data chunk:
//   length u32 BE (at most 2^31 - 1) | type (4 letters) | data (length bytes) | CRC u32
bool png_cut_short(SourceBytes& bytes) {
  for (std::uint64_t at = kPngSignatureSize;;) {
    if (!bytes.holds(at, 8)) return true;
    const std::uint64_t length = bytes.number(at, 4, false);
    if (length > kPngMaxChunkLength) return false;
    const std::uint64_t type = bytes.number(at + 4, 4, false);
    // The image data is read as rows are decoded, and checked there.
    if (type == 0x49444154) return false;  // IDAT
    // Closed before its image data: the file holds none.
    if (type == 0x49454e44) return true;  // IEND
    if (!bytes.holds(at + 8, length + 4)) return true;
    at += 12 + length;
  }
}

// GIF
// ===

constexpr std::uint64_t kGifHeaderSize = 13;  // signature and logical screen descriptor
constexpr unsigned kGifExtension = 0x21;
constexpr unsigned kGifImage = 0x2c;
constexpr unsigned kGifTrailer = 0x3b;

// The size of the colour table that the flags of a screen or image descriptor announce.
std::uint64_t gif_colour_table_size(unsigned flags) { return (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0; }

// Data sub-blocks from at: length byte | data, up to a length of 0. Leaves at after them.
bool gif_sub_blocks_cut_short(SourceBytes& bytes, std::uint64_t& at) {
  for (;;) {
    if (at >= bytes.size()) return true;
    const unsigned length = bytes.byte(at++);
    if (length == 0) return false;
    at += length;
  }
}

// "GIF87a" or "GIF89a" | logical screen: width, height u16, flags, background, aspect |
// global colour table | blocks up to the trailer (3B):
//   extension: 21 | label | sub-blocks
//   image: 2C | left, top, width, height u16, flags | local colour table | LZW code size | sub-blocks
bool gif_cut_short(SourceBytes& bytes) {
  if (!bytes.holds(0, kGifHeaderSize)) return true;
  std::uint64_t at = kGifHeaderSize + gif_colour_table_size(bytes.byte(10));
  for (;;) {
    if (at >= bytes.size()) return true;
    const unsigned block = bytes.byte(at++);
    if (block == kGifTrailer) return false;
    if (block == kGifExtension) {
      ++at;
    } else if (block == kGifImage) {
      if (!bytes.holds(at, 9)) return true;
      at += 9 + gif_colour_table_size(bytes.byte(at + 8)) + 1;
    } else {
      return false;
    }
    if (gif_sub_blocks_cut_short(bytes, at)) return true;
  }
}

// WebP
// ====

// "RIFF" | length u32 LE (the bytes after this field) | "WEBP" | chunks. libvips reads the whole
// file before its first pixel.
bool webp_cut_short(SourceBytes& bytes) { return bytes.size() < bytes.number(4, 4, true) + 8; }

// TIFF
// ====

// The size of one value of a TIFF field type; 0 for a type libtiff does not know (it skips the
// field).
std::uint64_t tiff_type_size(std::uint64_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7:  // BYTE, ASCII, SBYTE, UNDEFINED
      return 1;
    case 3: case 8:  // SHORT, SSHORT
      return 2;
    case 4: case 9: case 11: case 13:  // LONG, SLONG, FLOAT, IFD
      return 4;
    case 5: case 10: case 12: case 16: case 17: case 18:  // RATIONAL, SRATIONAL, DOUBLE, LONG8, SLONG8, IFD8
      return 8;
    default:
      return 0;
  }
}

// Header:  "II" or "MM" (byte order) | 42 u16 | first directory offset u32                (classic)
//                                    | 43 u16 | 8 u16 | 0 u16 | first directory offset u64 (BigTIFF)
// Directory: entry count (u16 | u64) | entries | next directory offset (u32 | u64)
// Entry (12 | 20 bytes): tag u16 | type u16 | value count (u32 | u64) | the values when they fit
// in 4 | 8 bytes, else their offset. Only the first directory is needed to open the file; the
// strips or tiles it points to are read as rows are decoded, and checked there.
template <bool kLittleEndian, bool kBigTiff>
bool tiff_cut_short(SourceBytes& bytes) {
  constexpr int kWord = kBigTiff ? 8 : 4;
  constexpr int kCountSize = kBigTiff ? 8 : 2;
  constexpr std::uint64_t kEntrySize = kBigTiff ? 20 : 12;
  const auto number = [&](std::uint64_t offset, int count) { return bytes.number(offset, count, kLittleEndian); };
  if (!bytes.holds(0, kBigTiff ? 16 : 8)) return true;
  if (kBigTiff && (number(4, 2) != 8 || number(6, 2) != 0)) return false;
  const std::uint64_t directory = number(kBigTiff ? 8 : 4, kWord);
  if (!bytes.holds(directory, kCountSize)) return true;
  const std::uint64_t count = number(directory, kCountSize);
  const std::uint64_t entries = directory + kCountSize;
  if (count > bytes.size() / kEntrySize || !bytes.holds(entries, count * kEntrySize + kWord)) return true;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = entries + i * kEntrySize;
    const std::uint64_t value_size = tiff_type_size(number(entry + 2, 2));
    const std::uint64_t values = number(entry + 4, kWord);
    // More values than the file has bytes could not fit in it, whatever their offset.
    if (values > bytes.size()) return true;
    const std::uint64_t length = values * value_size;
    if (length > kWord && !bytes.holds(number(entry + 4 + kWord, kWord), length)) return true;
  }
  return false;
}

// The formats
// ===========

struct Format {
  std::string_view signature;   // '?' stands for any byte
  std::size_t recognised_from;  // how much of the signature tells the file from text
  bool (*walk)(SourceBytes&);   // asked once the whole signature is there
};

constexpr Format kFormats[] = {
    {"\xff\xd8"sv, 2, jpeg_cut_short},
    {"\x89PNG\r\n\x1a\n"sv, 2, png_cut_short},
    {"GIF87a"sv, 3, gif_cut_short},
    {"GIF89a"sv, 3, gif_cut_short},
    {"RIFF????WEBP"sv, 4, webp_cut_short},
    {"II*\0"sv, 3, tiff_cut_short<true, false>},
    {"MM\0*"sv, 3, tiff_cut_short<false, false>},
    {"II+\0"sv, 3, tiff_cut_short<true, true>},
    {"MM\0+"sv, 3, tiff_cut_short<false, true>},
};

bool begins_with(SourceBytes& bytes, std::string_view pattern, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    if (pattern[i] != '?' && bytes.byte(i) != static_cast<unsigned char>(pattern[i])) return false;
  }
  return true;
}

bool walk_cut_short(SourceBytes& bytes) {
  for (const Format& format : kFormats) {
    const std::uint64_t count = std::min<std::uint64_t>(bytes.size(), format.signature.size());
    if (count < format.recognised_from || !begins_with(bytes, format.signature, count)) continue;
    return count < format.signature.size() || format.walk(bytes);
  }
  return false;
}

}  // namespace

bool cut_short(std::string_view bytes) {
  SourceBytes source(bytes);
  return walk_cut_short(source);
}

bool file_cut_short(const std::string& path) {
  // Without waiting for a writer, should path name a pipe; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  bool cut = false;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    SourceBytes source(fd, static_cast<std::uint64_t>(status.st_size));
    cut = walk_cut_short(source) && !source.read_failed();
  }
  ::close(fd);
  return cut;
}

}  // namespace dazo::image
