// Tests of telling an image file cut short from one that is no image.
#include "cut_short_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "damaged_sources.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

std::size_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

// Every cut of real files, byte by byte: one that holds the signature's first bytes (enough to
// tell it from text) but ends before the loaders reach the pixels is cut short; a longer one is
// not (its missing pixels are found as they are decoded), nor is the whole file. Where the pixels
// begin is found in the bytes: after the first JPEG start-of-scan header, after the type of the
// first PNG image data chunk, at the end for GIF and WebP (read whole) and for the TIFF files
// libvips writes (directory last), before the last width x height x 3 bytes of a TIFF whose
// directory comes first.
TEST(CutShortSource, EveryCutBeforeThePixelsIsToldFromItsBytes) {
  test::start_library();
  const test::TempDir dir;
  constexpr int kWidth = 40;
  constexpr int kHeight = 30;
  enum class PixelsBegin { kAfterScanHeader, kAfterImageChunkType, kAtTheEnd, kBeforePlainPixels };
  struct Case {
    const char* file;  // written by libvips, with the options in brackets
    std::size_t recognised;
    PixelsBegin pixels;
  };
  const Case cases[] = {
      {"photo.jpg", 2, PixelsBegin::kAfterScanHeader},
      {"progressive.jpg[interlace]", 2, PixelsBegin::kAfterScanHeader},
      {"stray-bytes.jpg", 2, PixelsBegin::kAfterScanHeader},
      {"photo.png", 2, PixelsBegin::kAfterImageChunkType},
      {"interlaced.png[interlace]", 2, PixelsBegin::kAfterImageChunkType},
      {"photo.gif", 3, PixelsBegin::kAtTheEnd},
      {"photo.webp", 4, PixelsBegin::kAtTheEnd},
      {"lossless.webp[lossless]", 4, PixelsBegin::kAtTheEnd},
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
    } else if (saved == "stray-bytes.jpg") {
      test::write_image(dir.file("whole.jpg"), kWidth, kHeight, 3, test::noise);
      std::ofstream(path, std::ios::binary) << test::with_harmless_damage(test::file_bytes(dir.file("whole.jpg")));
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
    }
    if (saved.starts_with("bigtiff")) {
      EXPECT_TRUE(bytes.starts_with(std::string("II+\0", 4)));
    }
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      const bool expected = cut >= c.recognised && cut < pixels;
      if (cut_short(std::string_view(bytes).substr(0, cut)) != expected) {
        ADD_FAILURE() << "cut at " << cut << " of " << bytes.size() << ": expected " << expected;
        break;
      }
    }
  }
}

// Files that are no image, or whose structure breaks otherwise than by ending, keep their own
// errors; a JPEG or PNG whose end marker or chunk comes before any image data is cut short.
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
  struct Case {
    const char* name;
    std::string bytes;
    bool cut;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"a JPEG's first byte", "\xff", false},
      {"a PNG's first byte", "\x89", false},
      {"two letters of a GIF", "GI", false},
      {"two letters of a TIFF", "MM", false},
      {"text", "this is not an image at all", false},
      {"a RIFF file of another kind", text("RIFF\x04\0\0\0WAVE", 12), false},
      {"JPEG closed before its first scan", jpeg.substr(0, jpeg.find("\xff\xda")) + "\xff\xd9", true},
      {"PNG closed before its image data", png_closed, true},
      {"JPEG marker length below 2", text("\xff\xd8\xff\xe0\0\x01\0\0\0\0", 10), false},
      {"JPEG cut after an empty comment", text("\xff\xd8\xff\xfe\0\x02\xff\xdb", 8), true},
      {"JPEG with a second start of image", text("\xff\xd8\xff\xd8\xff\xe0\0\x10", 8), false},
      {"PNG chunk longer than 2^31 - 1", text("\x89PNG\r\n\x1a\n\x80\0\0\0IHDR", 16), false},
      {"GIF with an unknown block", text("GIF89a\x01\0\x01\0\0\0\0\x99", 14), false},
      {"BigTIFF with 4-byte offsets", text("II+\0\x04\0\0\0\x10\0\0\0\0\0\0\0", 16), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_short(c.bytes), c.cut);
  }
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
  EXPECT_FALSE(file_cut_short(dir.file("missing.png")));
  EXPECT_FALSE(file_cut_short(dir.path().string()));
}

}  // namespace
}  // namespace dazo::image
