// Telling an image file that ends before its own structure does from one that is no image.
//
// libvips reports a file cut inside its headers in its loader's words ("VipsJpeg: Premature end
// of input file", "load failed", or ImageMagick's when no loader of its own takes the rest): the
// pipeline asks here whether the file it could not open was cut short, walking the structure the
// file's first bytes declare without decoding anything. Every read goes through SourceBytes,
// which checks it against the end itself: a check missing here stops the walk, which then claims
// nothing, and never reads outside the source.
#include "cut_short_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "source_bytes.h"

namespace dazo::image {
namespace {

using namespace std::string_view_literals;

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
    // A chunk longer than the bytes left puts the next one past the end.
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

constexpr std::uint64_t kRiffHeaderSize = 12;
constexpr std::uint64_t kRiffChunkHeaderSize = 8;
// Flags of the extended header (VP8X, first chunk) that announce metadata chunks.
constexpr std::uint64_t kVp8xFlagsAt = kRiffHeaderSize + kRiffChunkHeaderSize;
constexpr unsigned kIccFlag = 0x20;
constexpr unsigned kExifFlag = 0x08;
constexpr unsigned kXmpFlag = 0x04;

// How far a WebP file's chunks are whole.
struct WebpChunks {
  std::uint64_t whole_end = kRiffHeaderSize;  // the end of the last whole chunk (with its pad byte)
  bool image = false;                         // a whole image chunk is among them
  bool cut = false;                           // the file ends before its RIFF length or a chunk's
  unsigned metadata = 0;                      // the flags of the metadata chunks among them
};

// "RIFF" | length u32 LE (the bytes after this field) | "WEBP" | chunks:
//   type (4 letters) | length u32 LE | data (length bytes) | a pad byte when length is odd
// A still image's pixels are in one VP8 (lossy) or VP8L (lossless) chunk, after the chunks
// that describe it (VP8X, ICCP, ALPH); an animation's frames are ANMF chunks, each holding its
// own image chunk. EXIF, XMP and unknown chunks follow them.
WebpChunks webp_chunks(SourceBytes& bytes) {
  WebpChunks chunks;
  const std::uint64_t riff_end = bytes.number(4, 4, true) + 8;
  for (std::uint64_t at = kRiffHeaderSize; at < riff_end;) {
    if (!bytes.holds(at, kRiffChunkHeaderSize)) {
      chunks.cut = true;
      break;
    }
    const std::uint64_t length = bytes.number(at + 4, 4, true);
    // Also a chunk that declares more bytes than the file holds: the file ends inside it.
    if (!bytes.holds(at + kRiffChunkHeaderSize, length)) {
      chunks.cut = true;
      break;
    }
    const std::uint64_t type = bytes.number(at, 4, false);
    if (type == 0x56503820 || type == 0x5650384c || type == 0x414e4d46) chunks.image = true;  // VP8, VP8L, ANMF
    if (type == 0x49434350) chunks.metadata |= kIccFlag;                                      // ICCP
    if (type == 0x45584946) chunks.metadata |= kExifFlag;                                     // EXIF
    if (type == 0x584d5020) chunks.metadata |= kXmpFlag;                                      // "XMP "
    at += kRiffChunkHeaderSize + length + (length & 1);
    chunks.whole_end = at;
  }
  // Also when only the last chunk's pad byte is missing.
  if (bytes.size() < riff_end) chunks.cut = true;
  return chunks;
}

// libvips reads a WebP file whole before its first pixel, and refuses one cut anywhere; one cut
// after its image is read without the part cut off (webp_cut_to_whole_chunks), so only a cut
// before the end of the first image chunk counts.
bool webp_cut_short(SourceBytes& bytes) {
  const WebpChunks chunks = webp_chunks(bytes);
  return chunks.cut && !chunks.image;
}

// The whole chunks of a WebP file cut after its image, with the RIFF length and the extended
// header's metadata flags made to match them.
std::optional<std::string> webp_whole_chunks(SourceBytes& bytes) {
  if (!bytes.holds(0, kRiffHeaderSize) || bytes.part(0, 4) != "RIFF" || bytes.part(8, 4) != "WEBP") {
    return std::nullopt;
  }
  const WebpChunks chunks = webp_chunks(bytes);
  if (!chunks.cut || !chunks.image) return std::nullopt;
  // The last whole chunk may lack only its pad byte.
  std::string file = bytes.part(0, std::min(chunks.whole_end, bytes.size()));
  file.resize(static_cast<std::size_t>(chunks.whole_end), '\0');
  const std::uint64_t riff_length = chunks.whole_end - 8;
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<char>((riff_length >> (8 * i)) & 0xff);
  // The flags are the first byte of the extended header's data, which is among the whole chunks.
  if (bytes.part(kRiffHeaderSize, 4) == "VP8X" && bytes.number(kRiffHeaderSize + 4, 4, true) > 0) {
    const unsigned flags = static_cast<unsigned char>(file[kVp8xFlagsAt]);
    const unsigned dropped = (kIccFlag | kExifFlag | kXmpFlag) & ~chunks.metadata;
    file[kVp8xFlagsAt] = static_cast<char>(flags & ~dropped);
  }
  return file;
}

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

StructureWalk walk(SourceBytes& bytes) {
  try {
    return walk_cut_short(bytes) ? StructureWalk::kCutShort : StructureWalk::kNotCutShort;
  } catch (const std::out_of_range&) {
    return StructureWalk::kReadPastEnd;
  }
}

// What `read` gives for the regular file at path, read in place; Result{} for anything else
// (missing, unreadable, a pipe or device, which is never opened for a blocking read) and when a
// read fails (the file shrank, or the disc failed), which voids what the walk found.
template <class Result, class Read>
Result read_regular_file(const std::string& path, Read&& read) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Result{};
  struct stat status {};
  Result result{};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    SourceBytes source(fd, static_cast<std::uint64_t>(status.st_size));
    try {
      result = read(source);
    } catch (const std::exception&) {
      result = Result{};
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

StructureWalk walk_structure(std::string_view bytes) {
  SourceBytes source(bytes);
  return walk(source);
}

bool cut_short(std::string_view bytes) { return walk_structure(bytes) == StructureWalk::kCutShort; }

bool file_cut_short(const std::string& path) {
  return read_regular_file<bool>(path, [](SourceBytes& source) { return walk(source) == StructureWalk::kCutShort; });
}

std::optional<std::string> webp_cut_to_whole_chunks(std::string_view bytes) {
  SourceBytes source(bytes);
  try {
    return webp_whole_chunks(source);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

std::optional<std::string> file_webp_cut_to_whole_chunks(const std::string& path) {
  return read_regular_file<std::optional<std::string>>(path, webp_whole_chunks);
}

}  // namespace dazo::image
