// Tests of the side limits checked before a document is written.
#include "psd/document/write_dimensions.h"

#include <gtest/gtest.h>

#include "model/document.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::error_of;

// Pins the write check at its edges: 30000 by 30000 passes with an empty error text, and one pixel
// more is refused with the limit in the message.
TEST(WriteDimensions, PsdAndPsbSideLimits) {
  EXPECT_EQ(error_of([] { check_write_dimensions(Document(30000, 30000, PixelFormat::rgb8()), false); }), "");
  // The limit holds for each side, not the area: 30001 by 1 is refused.
  EXPECT_EQ(error_of([] { check_write_dimensions(Document(30001, 1, PixelFormat::rgb8()), false); }),
            "Documents over 30,000 pixels per side must be saved as PSB (.psb)");
  // With true the PSB limit applies, here to the height.
  EXPECT_EQ(error_of([] { check_write_dimensions(Document(1, 300001, PixelFormat::rgb8()), true); }),
            "PSB documents are limited to 300,000 pixels per side");
}

}  // namespace
}  // namespace kestro::psd
