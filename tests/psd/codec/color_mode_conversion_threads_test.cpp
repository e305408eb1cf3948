// Tests of the CMYK conversion split over worker threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/sections.h"
#include "psd/corpus_files.h"
#include "support/pixel_bytes.h"

namespace kestro::psd {
namespace {

// Converts one large set of CMYK planes twice, with one worker and with seven, and requires the
// same bytes from both. The profile comes from a small corpus file; the helper returns an empty
// vector if the file has no such resource.
std::vector<std::uint8_t> corpus_cmyk_profile() {
  const auto file = test::load_file(test::corpus_dir() / "psd-tools/colormodes/4x4_8bit_cmyk.psd");
  BigEndianReader reader(file);
  // The file header is 26 bytes long and is passed over unparsed, as only the resources are
  // needed.
  reader.skip(26);
  skip_length_block(reader, "color mode data");
  return find_image_resource_payload(read_length_block(reader, "image resources"), 1039)
      .value_or(std::vector<std::uint8_t>{});
}

TEST(ColorModeConversionThreads, WorkersGiveTheSameResultAsOneThread) {
  const auto transform = CmykToRgbTransform::from_icc_profile(corpus_cmyk_profile());
  // This is 2048 * 2048 + 17, which leaves a remainder of 5 when divided by seven, so the workers
  // cannot all get equal shares.
  ASSERT_TRUE(transform.has_value());
  // Just over the size at which the conversion splits, with varied inks.
  const std::size_t pixels = 4'194'304 + 17;
  std::vector<std::vector<std::uint8_t>> planes(4, std::vector<std::uint8_t>(pixels));
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t i = 0; i < pixels; ++i) {
      // Each plane has its own multiplier, 3 to 6, and its own slow shift, so pixels shifted or
      // planes swapped at a split would change the result.
      planes[p][i] = static_cast<std::uint8_t>((i * (p + 3) + (i >> (8 + p))) & 0xFF);
    }
  }
  PixelBuffer single(2048, 2049, PixelFormat::rgb8());
  PixelBuffer split(2048, 2049, PixelFormat::rgb8());
  convert_cmyk_planes_to_rgb_with_workers(single, planes[0].data(), planes[1].data(),
                                          planes[2].data(), planes[3].data(), pixels, &*transform, 1);
  convert_cmyk_planes_to_rgb_with_workers(split, planes[0].data(), planes[1].data(),
                                          planes[2].data(), planes[3].data(), pixels, &*transform, 7);
  EXPECT_TRUE(kestro::test::stored_bytes(single) == kestro::test::stored_bytes(split));
}

}  // namespace
}  // namespace kestro::psd
