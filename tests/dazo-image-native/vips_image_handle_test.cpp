// Tests of turning libvips' error buffer into a failure's text.
#include "vips_image_handle.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <string>

#include "image_fixture.h"

namespace dazo::image {
namespace {

// libvips ends each error with a line break and may hold several: the text is one line, the
// errors joined by "; ", and the buffer is left empty. An empty buffer gives the fallback.
TEST(VipsErrorMessage, IsOneLineOfLibvipsErrors) {
  test::start_library();
  vips_error_clear();
  EXPECT_EQ(vips_error_message("load failed"), "load failed");
  vips_error("first", "%s", "the file is odd");
  EXPECT_EQ(vips_error_message("load failed"), "first: the file is odd");
  EXPECT_STREQ(vips_error_buffer(), "");
  vips_error("first", "%s", "one");
  vips_error("second", "%s", "two\r\n\nthree\n");
  EXPECT_EQ(vips_error_message("load failed"), "first: one; second: two; three");
}

}  // namespace
}  // namespace dazo::image
