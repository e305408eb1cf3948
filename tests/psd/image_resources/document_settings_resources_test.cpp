// Tests of the resolution and grid-and-guides resources.
#include "psd/image_resources/document_settings_resources.h"

#include <gtest/gtest.h>

#include "psd/resource_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::concat;
using test::u16be;
using test::u32be;

// Decodes hand-built resolution and grid resources, checking the defaults that replace unusable
// values and the inputs refused as a whole.
TEST(ImageResources, ResolutionAndGridResources) {
  const Bytes resolution = concat({u32be(0), u16be(1), u16be(2), u32be(72 << 16), u16be(3), u16be(4)});
  const auto print = print_settings_from_resolution_resource(resolution);
  ASSERT_TRUE(print.has_value());
  // A stored resolution of zero is read as 300.
  EXPECT_EQ(print->horizontal_resolution, 300.0);
  EXPECT_EQ(print->vertical_resolution, 72.0);
  EXPECT_EQ(print->width_unit, 2);
  EXPECT_EQ(print->height_unit, 4);
  EXPECT_FALSE(print_settings_from_resolution_resource(Bytes(15, 0)).has_value());
  EXPECT_EQ(fixed_16_16_to_double(0x00018000), 1.5);

  // Grid spacings of -5 and 0 both become 576, and the guide at -10 is moved to 0.
  const Bytes grid = concat({u32be(1), u32be(std::uint32_t(-5)), u32be(0), u32be(2),
                             u32be(std::uint32_t(-10)), Bytes{1}, u32be(640), Bytes{0}});
  const auto parsed = grid_guides_from_resource(grid);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->grid.horizontal, 576);
  EXPECT_EQ(parsed->grid.vertical, 576);
  ASSERT_EQ(parsed->guides.size(), 2U);
  EXPECT_EQ(parsed->guides[0].position, 0);
  EXPECT_EQ(parsed->guides[0].orientation, 1);
  EXPECT_EQ(parsed->guides[1].orientation, 0);
  Bytes wrong_version = grid;
  wrong_version[3] = 2;
  EXPECT_FALSE(grid_guides_from_resource(wrong_version).has_value());
  // Byte 15 is the low byte of the guide count. Announcing 3 guides with data for 2 refuses the
  // resource instead of returning the two that are there.
  Bytes too_many = grid;
  too_many[15] = 3;
  EXPECT_FALSE(grid_guides_from_resource(too_many).has_value());
}

}  // namespace
}  // namespace kestro::psd
