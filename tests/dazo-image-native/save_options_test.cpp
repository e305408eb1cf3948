// Tests of the save quality mapping and the save-option texts.
#include "save_options.h"

#include <gtest/gtest.h>

namespace dazo::image {
namespace {

// Two tables pin down how save settings are worked out: a requested quality becomes a whole
// number, and an operation's format, quality and strip flag become one bracketed option text. The
// second table relies on the first mapping, so 0.82 shows up there as Q=82.
TEST(SaveOptions, QualityMapsFractionsPercentagesAndDefaults) {
  struct Case {
    double quality;
    // Above 0 and up to 1 a value is a fraction, so 0.825 gives 82.5 and rounds to 83; 1.5 is
    // already a percentage and gives 2. Results are held to 1 to 100, and zero or below gives 95.
    int expected;
  };
  const Case cases[] = {
      {0.8, 80}, {1.0, 100}, {0.825, 83}, {0.004, 1}, {1.5, 2}, {100.4, 100}, {250.0, 100},
      {1e300, 100}, {0.0, 95}, {-3.0, 95}, {42.5, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    EXPECT_EQ(save_quality(c.quality), c.expected);
  }
}

TEST(SaveOptions, OptionTextFollowsFormatStripAndDpi) {
  struct Case {
    const char* name;
    int format;
    double quality;
    int strip;
    int dpi;
    // Only the JPEG and WebP rows carry the quality, and dpi leaves the text unchanged, even at
    // 300.
    const char* expected;
  };
  const Case cases[] = {
      {"jpeg with strip", DAZO_IMAGE_FORMAT_JPEG, 0.82, 1, 0, "[Q=82,strip,optimize_coding]"},
      {"jpeg without strip", DAZO_IMAGE_FORMAT_JPEG, 90, 0, 0, "[Q=90,optimize_coding]"},
      {"jpeg strip with dpi", DAZO_IMAGE_FORMAT_JPEG, 0, 1, 300, "[Q=95,strip,optimize_coding]"},
      {"png with strip", DAZO_IMAGE_FORMAT_PNG, 0.5, 1, 0, "[compression=6,strip]"},
      {"png without strip", DAZO_IMAGE_FORMAT_PNG, 0.5, 0, 72, "[compression=6]"},
      {"webp with strip", DAZO_IMAGE_FORMAT_WEBP, 95, 1, 0, "[Q=95,strip]"},
      {"webp without strip", DAZO_IMAGE_FORMAT_WEBP, 0.3, 0, 0, "[Q=30]"},
      {"tiff with strip", DAZO_IMAGE_FORMAT_TIFF, 0.3, 1, 0, "[strip]"},
      {"tiff without strip", DAZO_IMAGE_FORMAT_TIFF, 0.3, 0, 0, ""},
      {"auto with strip", DAZO_IMAGE_FORMAT_AUTO, 80, 1, -1, "[strip]"},
      {"auto strip with dpi", DAZO_IMAGE_FORMAT_AUTO, 80, 1, 1, "[strip]"},
      {"unknown format", 9, 80, 1, 0, "[strip]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation operation{};
    operation.format = c.format;
    operation.quality = c.quality;
    operation.strip_metadata = c.strip;
    operation.dpi = c.dpi;
    EXPECT_EQ(save_option_text(operation), c.expected);
  }
}

}  // namespace
}  // namespace dazo::image
