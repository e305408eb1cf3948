// Tests of removing metadata chunks from WebP bytes.
#include "webp_metadata.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "image_fixture.h"

namespace dazo::image {
namespace {

// A WebP written by libvips with EXIF (an artist) and XMP chunks.
std::string tagged_webp(const test::TempDir& dir) {
  const std::string path = dir.file("tagged.webp");
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
  test::write_image(path + "[Q=90]", 16, 8, 3, test::gradient, [&](VipsImage* image) {
    vips_image_set_string(image, "exif-ifd0-Artist", "Jane Roe");
    vips_image_set_blob_copy(image, "xmp-data", xmp.data(), xmp.size());
  });
  return test::file_bytes(path);
}

TEST(WebpMetadata, DropsMetadataChunksAndKeepsThePicture) {
  test::start_library();
  const test::TempDir dir;
  const std::string tagged = tagged_webp(dir);
  ASSERT_NE(tagged.find("EXIF"), std::string::npos);
  ASSERT_NE(tagged.find("XMP "), std::string::npos);
  const std::string stripped = webp_without_metadata(tagged);
  for (const char* chunk : {"EXIF", "XMP ", "ICCP", "Jane Roe"}) EXPECT_EQ(stripped.find(chunk), std::string::npos);
  EXPECT_EQ(webp_without_metadata(stripped), stripped);
  // The extended header no longer announces the removed chunks.
  const std::size_t header = stripped.find("VP8X");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(stripped[header + 8]) & 0x2C, 0);

  const std::string path = dir.file("stripped.webp");
  { std::ofstream(path, std::ios::binary) << stripped; }
  const test::DecodedImage before = test::read_image(dir.file("tagged.webp"));
  const test::DecodedImage after = test::read_image(path);
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_FALSE(after.has_metadata("exif-data"));
  EXPECT_FALSE(after.has_metadata("xmp-data"));
}

TEST(WebpMetadata, DamagedBytesRaiseAnError) {
  test::start_library();
  const test::TempDir dir;
  const std::string tagged = tagged_webp(dir);
  // Every truncation is refused (its RIFF size no longer fits); none reads past the end.
  for (std::size_t size = 0; size < tagged.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_THROW(webp_without_metadata(std::string_view(tagged).substr(0, size)), std::runtime_error);
  }
  std::string huge_chunk = tagged;
  huge_chunk[16] = huge_chunk[17] = huge_chunk[18] = huge_chunk[19] = '\xFF';  // first chunk's size
  EXPECT_THROW(webp_without_metadata(huge_chunk), std::runtime_error);
  EXPECT_THROW(webp_without_metadata("RIFF\x04\0\0\0WEBP"), std::runtime_error);
  EXPECT_THROW(webp_without_metadata("not a webp file at all"), std::runtime_error);
}

}  // namespace
}  // namespace dazo::image
