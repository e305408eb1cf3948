// Tests of giving stripped JPEG bytes a JFIF resolution.
#include "jpeg_density.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "image_fixture.h"

namespace dazo::image {
namespace {

TEST(JpegDensity, AStrippedJpegGainsItsResolutionAndNothingElse) {
  test::start_library();
  const test::TempDir dir;
  const std::string source = dir.file("stripped.jpg");
  test::write_image(source + "[strip]", 16, 8, 3);
  const std::string bytes = test::file_bytes(source);
  ASSERT_NE(static_cast<unsigned char>(bytes[3]), 0xE0);  // libvips wrote no JFIF header

  const std::string dense = jpeg_with_density(bytes, 300);
  EXPECT_EQ(dense.size(), bytes.size() + 18);
  const std::string path = dir.file("dense.jpg");
  { std::ofstream(path, std::ios::binary) << dense; }
  const test::DecodedImage before = test::read_image(source);
  const test::DecodedImage after = test::read_image(path);
  EXPECT_NEAR(after.xres, 300 / 25.4, 1e-3);
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_FALSE(after.has_metadata("exif-data"));
  // A file that has a header of its own is left as it is.
  EXPECT_EQ(jpeg_with_density(dense, 72), dense);
}

TEST(JpegDensity, OtherBytesRaiseAnError) {
  for (const char* bytes : {"", "\xFF\xD8", "\xFF\xD9\xFF\xE0", "GIF89a"}) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(jpeg_with_density(bytes, 300), std::runtime_error);
  }
}

}  // namespace
}  // namespace dazo::image
