// Tests of telling an image file cut short from one that is no image.
#include "cut_short_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "damaged_sources.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

std::size_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

std::uint32_t u32le_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A WebP chunk: where it begins, its type and the length of its data.
struct RiffChunk {
  std::size_t at;
  std::string type;
  std::size_t length;
  std::size_t end() const { return at + 8 + length + (length & 1); }
};

std::vector<RiffChunk> riff_chunks(const std::string& bytes) {
  std::vector<RiffChunk> chunks;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    chunks.push_back({at, bytes.substr(at, 4), u32le_at(bytes, at + 4)});
    at = chunks.back().end();
  }
  return chunks;
}

// A JPEG with one comment segment after its start-of-image marker: libvips writes an even
// number of marker segments before the scan, which a walk stepping one byte too far through each
// segment would still find.
std::string with_comment(const std::string& jpeg) {
  return jpeg.substr(0, 2) + std::string("\xff\xfe\x00\x0b" "a comment", 13) + jpeg.substr(2);
}

// Every cut of real files, byte by byte: one that holds the signature's first bytes (enough to
// tell it from text) but ends before the loaders reach the pixels is cut short; a longer one is
// not (its missing pixels are found as they are decoded), nor is the whole file. Where the pixels
// begin is found in the bytes: after the first JPEG start-of-scan header, after the type of the
// first PNG image data chunk, at the end for GIF (read whole) and for the TIFF files libvips
// writes (directory last), before the last width x height x 3 bytes of a TIFF whose directory
// comes first. A WebP is read whole too, but one whose first image chunk is whole holds its
// pixels: the metadata after it (or an animation's later frames) is read without the cut part.
// No walk ever asks for a byte past the end.
TEST(CutShortSource, EveryCutBeforeThePixelsIsToldFromItsBytes) {
  test::start_library();
  const test::TempDir dir;
  constexpr int kWidth = 40;
  constexpr int kHeight = 30;
  enum class PixelsBegin { kAfterScanHeader, kAfterImageChunkType, kAtTheEnd, kBeforePlainPixels, kAfterWebpImage };
  struct Case {
    const char* file;  // written by libvips, with the options in brackets
    std::size_t recognised;
    PixelsBegin pixels;
  };
  const Case cases[] = {
      {"photo.jpg", 2, PixelsBegin::kAfterScanHeader},
      {"progressive.jpg[interlace]", 2, PixelsBegin::kAfterScanHeader},
      {"stray-bytes.jpg", 2, PixelsBegin::kAfterScanHeader},
      {"comment.jpg", 2, PixelsBegin::kAfterScanHeader},
      {"photo.png", 2, PixelsBegin::kAfterImageChunkType},
      {"interlaced.png[interlace]", 2, PixelsBegin::kAfterImageChunkType},
      {"photo.gif", 3, PixelsBegin::kAtTheEnd},
      {"photo.webp", 4, PixelsBegin::kAfterWebpImage},
      {"lossless.webp[lossless]", 4, PixelsBegin::kAfterWebpImage},
      {"animation.webp", 4, PixelsBegin::kAfterWebpImage},
      {"photo.tif", 3, PixelsBegin::kAtTheEnd},
      {"bigtiff.tif[bigtiff]", 3, PixelsBegin::kAtTheEnd},
      {"plain.tif", 3, PixelsBegin::kBeforePlainPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string saved = c.file;
    const std::string path = dir.file(saved.substr(0, saved.find('[')));
    if (saved == "plain.tif") {
      test::write_plain_tiff(path, kWidth, kHeight, test::noise);
    } else if (saved == "stray-bytes.jpg" || saved == "comment.jpg") {
      test::write_image(dir.file("whole.jpg"), kWidth, kHeight, 3, test::noise);
      const std::string whole = test::file_bytes(dir.file("whole.jpg"));
      std::ofstream(path, std::ios::binary)
          << (saved == "comment.jpg" ? with_comment(whole) : test::with_harmless_damage(whole));
    } else if (saved == "animation.webp") {
      test::write_image(path, kWidth, kHeight, 3, test::noise,
                        [](VipsImage* image) { vips_image_set_int(image, "page-height", kHeight / 2); });
    } else {
      test::write_image(dir.file(saved), kWidth, kHeight, 3, test::noise);
    }
    const std::string bytes = test::file_bytes(path);
    std::size_t pixels = bytes.size();
    if (c.pixels == PixelsBegin::kAfterScanHeader) {
      const std::size_t scan = bytes.find("\xff\xda");
      ASSERT_NE(scan, std::string::npos);
      pixels = scan + 2 + u16_at(bytes, scan + 2);
    } else if (c.pixels == PixelsBegin::kAfterImageChunkType) {
      ASSERT_NE(bytes.find("IDAT"), std::string::npos);
      pixels = bytes.find("IDAT") + 4;
    } else if (c.pixels == PixelsBegin::kBeforePlainPixels) {
      pixels = bytes.size() - kWidth * kHeight * 3;
    } else if (c.pixels == PixelsBegin::kAfterWebpImage) {
      pixels = test::image_data_end(bytes);
      // Metadata (or a second frame) follows the image, so some cuts hold every pixel.
      EXPECT_LT(pixels + 8, bytes.size());
    }
    if (saved.starts_with("bigtiff")) {
      EXPECT_TRUE(bytes.starts_with(std::string("II+\0", 4)));
    }
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      const StructureWalk expected =
          cut >= c.recognised && cut < pixels ? StructureWalk::kCutShort : StructureWalk::kNotCutShort;
      if (walk_structure(std::string_view(bytes).substr(0, cut)) != expected) {
        ADD_FAILURE() << "cut at " << cut << " of " << bytes.size() << ": expected "
                      << (expected == StructureWalk::kCutShort ? "cut short" : "not cut short");
        break;
      }
    }
  }
}

// Files that are no image, or whose structure breaks otherwise than by ending, keep their own
// errors; a JPEG or PNG whose end marker or chunk comes before any image data is cut short, and
// so is a file with a length or offset that points past its end, in every format, before the
// pixels. Each case holds one check of the walk: without it, the walk would read past the end
// (stopped by the checked read), or give the other answer.
TEST(CutShortSource, OnlyFilesEndingBeforeTheirStructureAreCutShort) {
  test::start_library();
  const test::TempDir dir;
  test::write_image(dir.file("photo.jpg"), 40, 30, 3, test::noise);
  test::write_image(dir.file("photo.png"), 40, 30, 3, test::noise);
  const std::string jpeg = test::file_bytes(dir.file("photo.jpg"));
  const std::string png = test::file_bytes(dir.file("photo.png"));
  const std::string png_header = png.substr(0, 8 + 25);  // signature and IHDR chunk
  std::string png_closed = png_header;
  test::append_png_chunk(png_closed, "IEND", "");
  const auto text = [](const char* bytes, std::size_t size) { return std::string(bytes, size); };
  const std::string zeros(64, '\0');
  using W = StructureWalk;
  struct Case {
    const char* name;
    std::string bytes;
    StructureWalk walk;
  };
  const Case cases[] = {
      {"empty", "", W::kNotCutShort},
      {"a JPEG's first byte", "\xff", W::kNotCutShort},
      {"a PNG's first byte", "\x89", W::kNotCutShort},
      {"two letters of a GIF", "GI", W::kNotCutShort},
      {"two letters of a TIFF", "MM", W::kNotCutShort},
      {"text", "this is not an image at all", W::kNotCutShort},
      {"a RIFF file of another kind", text("RIFF\x04\0\0\0WAVE", 12), W::kNotCutShort},
      // JPEG
      {"JPEG closed before its first scan", jpeg.substr(0, jpeg.find("\xff\xda")) + "\xff\xd9", W::kCutShort},
      {"JPEG marker length below 2", text("\xff\xd8\xff\xe0\0\x01\0\0\0\0", 10), W::kNotCutShort},
      {"JPEG cut after an empty comment", text("\xff\xd8\xff\xfe\0\x02\xff\xdb", 8), W::kCutShort},
      {"JPEG with a second start of image", text("\xff\xd8\xff\xd8\xff\xe0\0\x10", 8), W::kNotCutShort},
      {"JPEG cut in stray bytes", text("\xff\xd8\x01\x02", 4), W::kCutShort},
      {"JPEG cut in fill bytes", text("\xff\xd8\xff\xff", 4), W::kCutShort},
      {"JPEG cut in a segment's length", text("\xff\xd8\xff\xe0\0", 5), W::kCutShort},
      {"JPEG segment length past the end", text("\xff\xd8\xff\xe0\xff\xff\0\0\0\0", 10), W::kCutShort},
      {"JPEG scan header length past the end", text("\xff\xd8\xff\xda\0\x0c\x01\0\0", 9), W::kCutShort},
      // PNG
      {"PNG closed before its image data", png_closed, W::kCutShort},
      {"PNG chunk longer than 2^31 - 1", text("\x89PNG\r\n\x1a\n\x80\0\0\0IHDR", 16), W::kNotCutShort},
      {"PNG cut in a chunk's header", png_header + text("\0\0\0\x09pH", 6), W::kCutShort},
      {"PNG chunk length past the end", png_header + text("\0\x10\0\0tEXtabc", 11), W::kCutShort},
      // GIF
      {"GIF with an unknown block", text("GIF89a\x01\0\x01\0\0\0\0\x99", 14), W::kNotCutShort},
      {"GIF cut in its screen descriptor", text("GIF89a\x01\0\x01\0", 10), W::kCutShort},
      {"GIF colour table past the end", text("GIF89a\x01\0\x01\0\xf7\0\0", 13) + zeros, W::kCutShort},
      {"GIF cut in an image descriptor", text("GIF89a\x01\0\x01\0\0\0\0\x2c\0\0\0", 17), W::kCutShort},
      {"GIF sub-block past the end", text("GIF89a\x01\0\x01\0\0\0\0\x2c\0\0\0\0\x01\0\x01\0\0\x02\xff", 25) + zeros,
       W::kCutShort},
      // WebP
      {"WebP cut in a chunk's header", text("RIFF\x64\0\0\0WEBPVP8", 15), W::kCutShort},
      {"WebP ending at a chunk before its image", text("RIFF\x64\0\0\0WEBPVP8X\x0a\0\0\0", 20) + zeros.substr(0, 10),
       W::kCutShort},
      {"WebP image chunk length past the end, RIFF length kept",
       text("RIFF\x16\0\0\0WEBPVP8 \xe8\x03\0\0", 20) + zeros.substr(0, 10), W::kCutShort},
      {"WebP cut after a whole image chunk", text("RIFF\x64\0\0\0WEBPVP8L\x02\0\0\0\0\0EXIF\x40\0", 28),
       W::kNotCutShort},
      {"WebP chunk past its RIFF length, not the file",
       text("RIFF\x0c\0\0\0WEBPVP8 \x08\0\0\0", 20) + zeros.substr(0, 8), W::kNotCutShort},
      // TIFF
      {"TIFF cut in its header", text("II*\0\x08\0", 6), W::kCutShort},
      {"BigTIFF with 4-byte offsets", text("II+\0\x04\0\0\0\x10\0\0\0\0\0\0\0", 16), W::kNotCutShort},
      {"TIFF directory past the end", text("II*\0\xe8\x03\0\0", 8) + zeros, W::kCutShort},
      // Three entries fit the 40 bytes, but not with the next directory's offset after them.
      {"TIFF entry table past the end", text("II*\0\x08\0\0\0\x03\0", 10) + zeros.substr(0, 30), W::kCutShort},
      {"TIFF next directory offset past the end", text("II*\0\x08\0\0\0\x02\0", 10) + zeros.substr(0, 26),
       W::kCutShort},
      // 2^62 entries of 20 bytes: a table size of 2^66 bytes wraps to 0 in 64 bits.
      {"BigTIFF entry count overflowing its table's size",
       text("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x40", 24) + zeros.substr(0, 60), W::kCutShort},
      // One SHORT entry of ten values (20 bytes) at offset 1000.
      {"TIFF value offset past the end",
       text("II*\0\x08\0\0\0\x01\0\x02\x01\x03\0\x0a\0\0\0\xe8\x03\0\0\0\0\0\0", 26), W::kCutShort},
      // One LONG8 entry of 2^61 values: 2^64 bytes of values wrap to 0 in 64 bits.
      {"BigTIFF value count overflowing its values' size",
       text("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\x02\x01\x10\0\0\0\0\0\0\0\0\x20\0\0\0\0\0\0\0\0",
            44) + zeros.substr(0, 8),
       W::kCutShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walk_structure(c.bytes), c.walk);
    EXPECT_EQ(cut_short(c.bytes), c.walk == W::kCutShort);
  }
}

// A WebP cut after its image (in its EXIF chunk, or in an animation's second frame), at every
// byte, is read without the cut part: the chunks before the one the cut fell in, unchanged but
// for the RIFF length and the EXIF flag, which libvips decodes to the whole file's pixels. A cut
// before the end of the image, and a whole file, give nothing; so do other files.
TEST(CutShortSource, AWebpCutAfterItsImageIsReadWithoutThePartCutOff) {
  test::start_library();
  const test::TempDir dir;
  constexpr unsigned kExifFlag = 0x08;
  for (const std::string name : {"photo.webp", "animation.webp"}) {
    SCOPED_TRACE(name);
    const std::string whole = dir.file(name);
    test::write_image(whole, 40, 30, 3, test::noise, [&](VipsImage* image) {
      if (name == "animation.webp") vips_image_set_int(image, "page-height", 15);
    });
    const std::string bytes = test::file_bytes(whole);
    const std::vector<RiffChunk> chunks = riff_chunks(bytes);
    ASSERT_EQ(chunks.back().type, "EXIF");
    ASSERT_EQ(chunks.back().end(), bytes.size());
    ASSERT_NE(static_cast<unsigned char>(bytes[20]) & kExifFlag, 0u);
    const std::vector<std::uint8_t> pixels = test::read_image(whole).pixels;
    const std::size_t image_end = test::image_data_end(bytes);
    EXPECT_EQ(webp_cut_to_whole_chunks(bytes), std::nullopt);
    // Each part is also read once from a file, and decoded.
    const std::string cut_path = dir.file("cut.webp");
    std::string decoded;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      const std::optional<std::string> read = webp_cut_to_whole_chunks(std::string_view(bytes).substr(0, cut));
      if (read.has_value() != (cut >= image_end)) {
        ADD_FAILURE() << "cut at " << cut << " of " << bytes.size() << (read ? ": read" : ": not read");
        break;
      }
      if (!read) continue;
      std::size_t kept = 12;
      for (const RiffChunk& chunk : chunks) {
        if (chunk.at + 8 + chunk.length <= cut) kept = chunk.end();
      }
      ASSERT_EQ(read->size(), kept) << cut;
      EXPECT_EQ(u32le_at(*read, 4), kept - 8);
      EXPECT_EQ(read->substr(21), bytes.substr(21, kept - 21));
      EXPECT_EQ((static_cast<unsigned char>((*read)[20]) & kExifFlag) != 0, kept == bytes.size());
      if (*read == decoded) continue;
      decoded = *read;
      EXPECT_EQ(webp_cut_to_whole_chunks(*read), std::nullopt);
      std::ofstream(cut_path, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
      EXPECT_EQ(file_webp_cut_to_whole_chunks(cut_path), read);
      std::ofstream(cut_path, std::ios::binary | std::ios::trunc) << *read;
      EXPECT_EQ(test::read_image(cut_path).pixels, pixels) << cut;
    }
  }
  // A chunk of odd length is followed by a pad byte, which the RIFF length counts: missing only
  // that byte, the file is read as it was whole.
  std::string padded = test::file_bytes(dir.file("photo.webp")) + std::string("ZZZZ\x01\0\0\0z\0", 10);
  const std::uint32_t riff_length = static_cast<std::uint32_t>(padded.size() - 8);
  for (int i = 0; i < 4; ++i) padded[4 + i] = static_cast<char>((riff_length >> (8 * i)) & 0xff);
  EXPECT_EQ(webp_cut_to_whole_chunks(padded), std::nullopt);
  EXPECT_EQ(webp_cut_to_whole_chunks(std::string_view(padded).substr(0, padded.size() - 1)), padded);
  // An extended header without data has no flags to change.
  const std::string bare = std::string("RIFF\x16\0\0\0WEBPVP8X\0\0\0\0VP8L\x02\0\0\0\0\0", 30);
  EXPECT_EQ(webp_cut_to_whole_chunks(std::string("RIFF\x64\0\0\0", 8) + bare.substr(8) + "EXIF\x40"), bare);
  test::write_image(dir.file("photo.png"), 40, 30, 3, test::noise);
  EXPECT_EQ(webp_cut_to_whole_chunks(test::file_bytes(dir.file("photo.png")).substr(0, 200)), std::nullopt);
  EXPECT_EQ(file_webp_cut_to_whole_chunks(dir.file("missing.webp")), std::nullopt);
}

// Files are read in place a window at a time: a GIF and a TIFF larger than the window (the
// TIFF's directory is read from its end, its values from before it) are told as in memory.
// Only regular files are read.
TEST(CutShortSource, FilesAreToldAsTheirBytesAre) {
  test::start_library();
  const test::TempDir dir;
  for (const char* name : {"large.gif", "large.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    test::write_image(path, 400, 400, 3, test::noise);
    const std::string bytes = test::file_bytes(path);
    ASSERT_GT(bytes.size(), 3u * 64 * 1024);
    EXPECT_FALSE(file_cut_short(path));
    for (const std::size_t cut : {bytes.size() / 3, bytes.size() * 2 / 3, bytes.size() - 1}) {
      const std::string cut_path = dir.file(std::to_string(cut) + "-" + name);
      std::ofstream(cut_path, std::ios::binary) << bytes.substr(0, cut);
      EXPECT_TRUE(file_cut_short(cut_path)) << cut;
    }
  }
  const std::string pipe = dir.file("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(file_cut_short(pipe));
  EXPECT_EQ(file_webp_cut_to_whole_chunks(pipe), std::nullopt);
  EXPECT_FALSE(file_cut_short(dir.file("missing.png")));
  EXPECT_FALSE(file_cut_short(dir.path().string()));
}

}  // namespace
}  // namespace dazo::image
