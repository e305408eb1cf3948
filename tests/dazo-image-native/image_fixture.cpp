// Test helpers: a temporary folder, source images written with libvips and outputs read back.
#include "image_fixture.h"

#include <gtest/gtest.h>
#include <vips/vips.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "dazo_image_native.h"

namespace dazo::image::test {

// Gives tests a folder of their own, input images with predictable pixels and decoded copies of
// the outputs. The patterns compute each value from x, y and band alone, so a test can work out
// what a pixel must be after a conversion. write_image and read_image go through libvips, so the
// library has to be running before they are called. The black PNG and the plain TIFF are put
// together byte by byte in memory and written at the end. A failed ASSERT in a helper returns from
// that helper only.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dazo-image-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs a string it can change.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload does not throw for a file that cannot be removed; an exception leaving
  // the destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

std::uint8_t gradient(int x, int y, int band) {
  // At (60, 20) in band 2 the sum 180 + 100 + 140 = 420 wraps to 164.
  return static_cast<std::uint8_t>((x * 3 + y * 5 + band * 70) % 256);
}

std::uint8_t noise(int x, int y, int band) {
  std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(band) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return std::uint8_t(h >> 24);
}

void write_image(const std::string& path, int width, int height, int bands, const PixelPattern& pattern,
                 const ImageEdit& edit) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * bands);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int b = 0; b < bands; ++b) pixels[(static_cast<std::size_t>(y) * width + x) * bands + b] = pattern(x, y, b);
    }
  }
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands,
                                                     VIPS_FORMAT_UCHAR);
  ASSERT_NE(image, nullptr) << vips_error_buffer();
  if (bands <= 2) image->Type = VIPS_INTERPRETATION_B_W;
  if (edit) edit(image);
  const int status = vips_image_write_to_file(image, path.c_str(), nullptr);
  // Released before the check, because a failed ASSERT returns at once.
  g_object_unref(image);
  ASSERT_EQ(status, 0) << vips_error_buffer();
}

namespace {

void append_be32(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Compressed rows of zeros: each row a filter byte and row_bytes of pixels, all 0.
void deflate_zero_rows(z_stream& stream, std::string& out, std::int64_t rows, std::int64_t row_bytes) {
  static const std::array<Bytef, 1 << 16> zeros{};
  std::array<Bytef, 1 << 16> buffer{};
  // Three rows of 2 bytes are 3 * (2 + 1) = 9 zeros; only the total matters, since all bytes are
  // equal.
  std::int64_t left = rows * (row_bytes + 1);
  while (left > 0) {
    const std::int64_t take = std::min<std::int64_t>(left, zeros.size());
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(take);
    left -= take;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      // Without a flush deflate may hold output back in the stream. It carries over to the next
      // call, and the Z_FINISH loop fetches what is left.
      deflate(&stream, Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_in > 0);
  }
}

}  // namespace

void append_png_chunk(std::string& file, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum below covers type and data: IEND has
  // length 0 but a checksum over four bytes.
  append_be32(file, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  file += typed;
  append_be32(file, static_cast<std::uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

void write_black_png(const std::string& path, int width, int height, bool interlaced, int orientation) {
  std::string file = "\x89PNG\r\n\x1a\n";
  std::string header;
  append_be32(header, static_cast<std::uint32_t>(width));
  append_be32(header, static_cast<std::uint32_t>(height));
  // Bit depth 1 and colour type 0 are followed by compression and filter methods 0 and the
  // interlace flag. The braces keep the zero bytes, at which a C string would end.
  header += std::string{1, 0, 0, 0, static_cast<char>(interlaced ? 1 : 0)};  // 1-bit grey
  append_png_chunk(file, "IHDR", header);
  if (orientation > 0) {
    // Big-endian TIFF with one entry: Orientation (0x0112), one SHORT.
    std::string exif = std::string("MM\0*", 4);
    append_be32(exif, 8);
    exif += std::string{0, 1, 0x01, 0x12, 0, 3};
    append_be32(exif, 1);
    exif += std::string{0, static_cast<char>(orientation), 0, 0};
    append_be32(exif, 0);
    append_png_chunk(file, "eXIf", exif);
  }
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, Z_BEST_SPEED), Z_OK);
  std::string data;
  const auto row_bytes = [](std::int64_t pixels) { return (pixels + 7) / 8; };
  if (!interlaced) {
    deflate_zero_rows(stream, data, height, row_bytes(width));
  } else {
    // Adam7 passes: first column and row, then steps across and down.
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& pass : kPasses) {
      // Rounds up the columns from the pass's first one on. With width 5, the pass starting at
      // column 4 has (5 - 4 + 8 - 1) / 8 = 1; with width 4 it has 0 and is left out, without even
      // filter bytes.
      const std::int64_t pass_width = (width - pass[0] + pass[2] - 1) / pass[2];
      const std::int64_t pass_height = (height - pass[1] + pass[3] - 1) / pass[3];
      if (pass_width > 0 && pass_height > 0) deflate_zero_rows(stream, data, pass_height, row_bytes(pass_width));
    }
  }
  std::array<Bytef, 1 << 12> buffer{};
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    // Z_OK means that the buffer was too small for the rest, so another round follows;
    // Z_STREAM_END ends the loop.
    status = deflate(&stream, Z_FINISH);
    data.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
  }
  deflateEnd(&stream);
  ASSERT_EQ(status, Z_STREAM_END);
  append_png_chunk(file, "IDAT", data);
  append_png_chunk(file, "IEND", "");
  std::ofstream(path, std::ios::binary) << file;
}

namespace {

void append_le(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i, value >>= 8) bytes.push_back(static_cast<char>(value & 0xff));
}

}  // namespace

void write_plain_tiff(const std::string& path, int width, int height, const PixelPattern& pattern) {
  ASSERT_EQ(height % 2, 0);
  constexpr std::uint32_t kEntries = 12;
  constexpr std::uint32_t kDirectory = 8;
  // 2 bytes of entry count, 12 entries of 12 bytes and 4 bytes of next offset: 8 + 2 + 144 + 4 =
  // 158. The blocks after it then lead to kPixels = 198.
  constexpr std::uint32_t kValues = kDirectory + 2 + kEntries * 12 + 4;
  // Values after the directory: bits per sample (3 SHORTs, padded to 8 bytes), two strip offsets,
  // two strip byte counts, two resolutions (RATIONAL).
  constexpr std::uint32_t kBitsPerSample = kValues;
  constexpr std::uint32_t kStripOffsets = kBitsPerSample + 8;
  constexpr std::uint32_t kStripByteCounts = kStripOffsets + 8;
  constexpr std::uint32_t kXResolution = kStripByteCounts + 8;
  constexpr std::uint32_t kYResolution = kXResolution + 8;
  constexpr std::uint32_t kPixels = kYResolution + 8;
  const auto strip_bytes = static_cast<std::uint32_t>(width * (height / 2) * 3);
  std::string file = std::string("II*\0", 4);
  append_le(file, kDirectory, 4);
  append_le(file, kEntries, 2);
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    append_le(file, tag, 2);
    append_le(file, type, 2);
    append_le(file, count, 4);
    // Holds the value itself if it fits in four bytes, else its offset. A SHORT can be written as
    // 4 bytes because its low bytes come first.
    append_le(file, value, 4);
  };
  constexpr std::uint32_t kShort = 3;
  constexpr std::uint32_t kLong = 4;
  constexpr std::uint32_t kRational = 5;
  entry(256, kShort, 1, static_cast<std::uint32_t>(width));  // image width
  entry(257, kShort, 1, static_cast<std::uint32_t>(height));  // image length
  entry(258, kShort, 3, kBitsPerSample);
  entry(259, kShort, 1, 1);  // no compression
  entry(262, kShort, 1, 2);  // RGB
  entry(273, kLong, 2, kStripOffsets);
  entry(277, kShort, 1, 3);  // samples per pixel
  entry(278, kShort, 1, static_cast<std::uint32_t>(height / 2));  // rows per strip
  entry(279, kLong, 2, kStripByteCounts);
  entry(282, kRational, 1, kXResolution);
  entry(283, kRational, 1, kYResolution);
  entry(296, kShort, 1, 2);  // resolution in inches
  append_le(file, 0, 4);     // no next directory
  for (int band = 0; band < 4; ++band) append_le(file, band < 3 ? 8 : 0, 2);
  append_le(file, kPixels, 4);
  append_le(file, kPixels + strip_bytes, 4);
  append_le(file, strip_bytes, 4);
  append_le(file, strip_bytes, 4);
  for (int axis = 0; axis < 2; ++axis) {
    append_le(file, 72, 4);
    append_le(file, 1, 4);
  }
  // The offsets above were fixed before the bytes existed; this check fails if the two disagree.
  ASSERT_EQ(file.size(), kPixels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int band = 0; band < 3; ++band) file.push_back(static_cast<char>(pattern(x, y, band)));
    }
  }
  std::ofstream(path, std::ios::binary) << file;
}

bool DecodedImage::has_metadata(const std::string& name) const {
  return std::find(metadata.begin(), metadata.end(), name) != metadata.end();
}

namespace {

void* collect_name(VipsImage*, const char* name, GValue*, void* names) {
  static_cast<std::vector<std::string>*>(names)->push_back(name);
  return nullptr;
}

}  // namespace

DecodedImage read_image(const std::string& path) {
  DecodedImage decoded;
  VipsImage* image = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  EXPECT_NE(image, nullptr) << path << ": " << vips_error_buffer();
  // EXPECT does not return, so this does. The error text is cleared to keep it out of later
  // messages.
  if (image == nullptr) {
    vips_error_clear();
    return decoded;
  }
  decoded.width = vips_image_get_width(image);
  decoded.height = vips_image_get_height(image);
  decoded.bands = vips_image_get_bands(image);
  decoded.xres = vips_image_get_xres(image);
  vips_image_map(image, collect_name, &decoded.metadata);
  VipsImage* bytes = nullptr;
  // Values beyond 8 bits are clipped to 255, not scaled.
  if (vips_cast(image, &bytes, VIPS_FORMAT_UCHAR, nullptr) == 0) {
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(bytes, &size);
    if (memory != nullptr) {
      const auto* begin = static_cast<const std::uint8_t*>(memory);
      decoded.pixels.assign(begin, begin + size);
      g_free(memory);
    }
    g_object_unref(bytes);
  }
  g_object_unref(image);
  // Also fails when the cast or the decoding failed, as pixels is then empty while the size is not
  // 0.
  EXPECT_EQ(decoded.pixels.size(), static_cast<std::size_t>(decoded.width) * decoded.height * decoded.bands) << path;
  return decoded;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare lists.
  std::sort(names.begin(), names.end());
  return names;
}

void start_library() {
  char error[512];
  // A failure in here, called from SetUp, keeps GoogleTest from running the test body.
  ASSERT_EQ(dazo_image_native_init(0, error, sizeof error), 0) << error;
}

}  // namespace dazo::image::test
