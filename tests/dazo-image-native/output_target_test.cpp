// Tests of the output checks made before a conversion runs: file type, options and size limits.
#include "output_target.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "image_fixture.h"
#include "pipeline.h"

namespace dazo::image {
namespace {

// Runs find_output_target alone, on bare names with no folder or source image. Accepted rows
// compare the saver and its side limit, refused rows the whole text of the std::runtime_error.
TEST(OutputTarget, TheSuffixChoosesTheSaverAndItsLargestSide) {
  test::start_library();
  struct Case {
    const char* path;
    const char* options;
    const char* saver;  // null: refused with message
    // Compared for accepted rows only; refused rows leave it 0.
    std::int64_t max_side;
    std::string message;
  };
  const std::string no_type = ": the name's suffix names no image type";
  // "out.JPG" shows that the suffix's case does not matter. "out.jpg[Q=1]" is refused because
  // brackets in a name count as part of its suffix, not as options.
  const Case cases[] = {
      {"out.webp", "[Q=80,strip]", "webpsave", 16383, ""},
      {"out.JPG", "[strip]", "jpegsave", 65500, ""},
      {"out.gif", "", "gifsave", 65535, ""},
      {"out.tif", "[strip]", "tiffsave", std::numeric_limits<int>::max(), ""},
      {"out.png", "[compression=6,strip]", "pngsave", std::numeric_limits<int>::max(), ""},
      {"out.xyz", "", nullptr, 0, std::string("out.xyz") + no_type},
      {"out", "", nullptr, 0, std::string("out") + no_type},
      {"out.jpg[Q=1]", "", nullptr, 0, std::string("out.jpg[Q=1]") + no_type},
      {"out.png", "[Q=95,strip,optimize_coding]", nullptr, 0,
       "cannot write out.png: its suffix's saver (pngsave) does not take the requested format's options "
       "[Q=95,strip,optimize_coding]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + c.options);
    if (c.saver == nullptr) {
      try {
        find_output_target(c.path, c.options);
        // Reached only when nothing was thrown. The failure is not fatal, so the remaining rows
        // still run.
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), c.message);
      }
      continue;
    }
    const OutputTarget target = find_output_target(c.path, c.options);
    EXPECT_EQ(target.saver, c.saver);
    EXPECT_EQ(target.max_side, c.max_side);
  }
}

// Runs whole conversions, so the size worked out from the request meets the limits. A refused row
// must leave the folder's list of names unchanged.
TEST(OutputTarget, TooLargeRequestsFailAtOnceAndWriteNothing) {
  test::start_library();
  const test::TempDir dir;
  const std::string source = dir.file("in.png");
  // The 2:1 shape matters: a resize to width 16384 with height 0 follows it to 16384 x 8192.
  test::write_image(source, 400, 200, 3);
  struct Case {
    const char* name;
    int type;
    const char* output;
    int width;  // target or render size
    int height;
    std::string message;  // empty: succeeds
  };
  const auto pixels = [](const char* size) {
    return std::string(": ") + size + " pixels is more than the 268435456 a conversion may write";
  };
  // 60000 x 60000 is 3,600,000,000 pixels, more than a signed 32-bit int can hold. The side rows
  // stay below the pixel limit (16384 x 8192 is 134,217,728), so only the side can refuse them.
  const Case cases[] = {
      {"resize past the pixel limit", DAZO_IMAGE_OPERATION_RESIZE, "big.png", 60000, 60000, pixels("60000 x 60000")},
      {"crop-resize past the pixel limit", DAZO_IMAGE_OPERATION_CROP_RESIZE, "big.tif", 30000, 30000,
       pixels("30000 x 30000")},
      {"render-crop past the pixel limit", DAZO_IMAGE_OPERATION_RENDER_CROP, "big.png", 20000, 20000,
       pixels("20000 x 20000")},
      {"WebP side", DAZO_IMAGE_OPERATION_RESIZE, "wide.webp", 16384, 0,
       ": 16384 x 8192 pixels has a side longer than the 16383 pixels WebP can store"},
      {"JPEG side", DAZO_IMAGE_OPERATION_RESIZE, "wide.jpg", 70000, 10,
       ": 70000 x 10 pixels has a side longer than the 65500 pixels JPEG can store"},
      {"largest WebP side", DAZO_IMAGE_OPERATION_RESIZE, "widest.webp", 16383, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir.file(c.output);
    DazoImageOperation op{};
    op.source_path = source.c_str();
    op.output_path = output.c_str();
    op.type = c.type;
    op.rect = {0, 0, 400, 200};
    // One pair of columns fills both sizes, so a row works for resizing and render-crop alike.
    op.target_width = op.render_width = c.width;
    op.target_height = op.render_height = c.height;
    op.render_transform[0] = op.render_transform[3] = 1.0;
    // Listed afresh for each row, so a file written by an earlier row that succeeds does not count
    // against a later one.
    const std::vector<std::string> before = test::folder_names(dir.path());
    const PipelineResult result = process_with_vips(op);
    if (c.message.empty()) {
      EXPECT_TRUE(result.ok) << result.message;
      continue;
    }
    EXPECT_EQ(result.code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
    EXPECT_EQ(result.message, "cannot write " + output + c.message);
    EXPECT_EQ(test::folder_names(dir.path()), before);
  }
}

}  // namespace
}  // namespace dazo::image
