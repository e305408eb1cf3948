// Tests of the document colour operations.
#include "color/color_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestro {
namespace {

// The five bytes are no valid profile, so this holds only while assigning stores them as given,
// without parsing. The label is separate state and must outlive the change of profile.
TEST(ColorManager, AssignsProfileBytesUnchecked) {
  Document document(4, 4, PixelFormat::rgba8());
  document.color_state().profile_label = "label";
  const std::vector<std::uint8_t> bytes{1, 2, 3, 0, 255};
  ColorManager().assign_icc_profile(document, bytes);
  EXPECT_EQ(document.color_state().icc_profile, bytes);
  EXPECT_EQ(document.color_state().profile_label, "label");
  // An empty profile replaces the stored bytes and so serves to remove them.
  ColorManager().assign_icc_profile(document, {});
  EXPECT_TRUE(document.color_state().icc_profile.empty());
}

TEST(ColorManager, PreviewSharesRgb8PixelsAndRefusesOtherFormats) {
  const Document document(4, 4, PixelFormat::rgba8());
  const PixelBuffer rgb(3, 2, PixelFormat::rgb8());
  const PixelBuffer preview = ColorManager().preview_rgb8(document, rgb, {});
  // Comparing addresses, not contents, shows that the preview shares the input's pixels; an equal
  // copy would fail.
  EXPECT_EQ(preview.data().data(), rgb.data().data());
  for (const PixelFormat& format : {PixelFormat::rgba8(), PixelFormat::gray8(),
                                    PixelFormat::rgb16(), PixelFormat::rgbf32()}) {
    try {
      ColorManager().preview_rgb8(document, PixelBuffer(3, 2, format), {});
      // Reached only if the call returns without throwing. An exception of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Color preview placeholder currently accepts RGB8 buffers only");
    }
  }
}

}  // namespace
}  // namespace kestro
