// Tests of the bound on sources held whole in memory, and of which loaders decode a file whole.
#include "source_limits.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <stdexcept>
#include <string>

#include "image_files.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

// Checks the pixel bound on held sources against a table of sizes, then which saved formats are
// reported as decoded whole. The second test writes a small image for each format and save option,
// loads it back and compares the reason text.
TEST(SourceLimits, AHeldSourceMayHaveAtMostTheOutputsPixels) {
  struct Case {
    // 64 bits wide because 100000 x 100000 is 10,000,000,000 pixels, past what 32 bits hold.
    std::int64_t width;
    std::int64_t height;
    bool refused;
  };
  // 16384 x 16384 = 268,435,456 exactly.
  const Case cases[] = {
      {16384, 16384, false}, {16385, 16384, true},     {16384, 16385, true},     {268435456, 1, false},
      {1, 268435457, true},  {30000, 30000, true},     {100000, 100000, true},   {0, 0, false},
      {65535, 4096, false},  {65535, 4097, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // The bound is inclusive: 65535 x 4096 = 268,431,360 passes, while one more row gives
    // 268,496,895 and is refused.
    if (!c.refused) {
      EXPECT_NO_THROW(check_held_source_size(c.width, c.height, "why"));
      continue;
    }
    try {
      check_held_source_size(c.width, c.height, "why");
      // Reached only when nothing was thrown; it records the failure without stopping, so the
      // remaining sizes still run.
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), std::to_string(c.width) + " x " + std::to_string(c.height) +
                                               " pixels is more than the 268435456 a conversion may hold in memory "
                                               "(why)");
    }
  }
}

TEST(SourceLimits, InterlacedFilesAndWholeFrameLoadersAreDecodedWhole) {
  test::start_library();
  const test::TempDir dir;
  const std::string interlaced = "an interlaced or progressive file is decoded whole";
  struct Case {
    const char* file;  // saved with the options in brackets
    // Empty when the file is not reported as decoded whole.
    std::string reason;
  };
  const Case cases[] = {
      {"plain.png", ""},
      {"interlaced.png[interlace]", interlaced},
      {"baseline.jpg", ""},
      {"progressive.jpg[interlace]", interlaced},
      {"still.gif", "its loader, gifload, decodes it whole"},
      {"still.avif", "its loader, heifload, decodes it whole"},
      {"still.bmp", "its loader, magickload, decodes it whole"},
      {"strips.tif", ""},
      {"tiles.tif[tile]", ""},
      {"lossy.webp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string saved = c.file;
    // The options are not part of the name on disk: "tiles.tif[tile]" is loaded as "tiles.tif".
    // Without a bracket, find gives npos and substr keeps the whole name.
    const std::string path = dir.file(saved.substr(0, saved.find('[')));
    test::write_image(dir.file(saved), 48, 32, 3);
    EXPECT_EQ(whole_decode_by_loader(load_image(path)), c.reason);
  }
}

}  // namespace
}  // namespace dazo::image
