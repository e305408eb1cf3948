// Tests of the colour tolerance test.
#include "tools/color_tolerance.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kestro {
namespace {

using Pixel = std::array<std::uint8_t, 5>;

// Runs the tolerance test over a table of pixel pairs. The expected answers fit a limit of 4 x
// tolerance squared on the summed squares of the channel differences. At tolerance 32 the limit is
// 4096: three differences of 36 give 3888 and match, three of 40 give 4800 and do not.
TEST(ColorWithinTolerance, MatchesByChannelCountAndTolerance) {
  struct Case {
    const char* name;
    // Five bytes, so that the case with a channel count of 5 has a real fifth value to differ in.
    Pixel a;
    Pixel b;
    std::uint16_t channels;
    int tolerance;
    bool expected;
  };
  const Case cases[] = {
      {"no channels match anything", {0, 0, 0, 0, 0}, {255, 255, 255, 255, 255}, 0, 0, true},
      {"tolerance 0 needs equality", {1, 2, 3, 4, 0}, {1, 2, 3, 5, 0}, 4, 0, false},
      {"tolerance 0 equal", {1, 2, 3, 4, 0}, {1, 2, 3, 4, 0}, 4, 0, true},
      {"negative tolerance is exact", {9, 9, 9, 9, 0}, {9, 9, 9, 9, 0}, 4, -5, true},
      {"only four channels compared", {1, 2, 3, 4, 0}, {1, 2, 3, 4, 200}, 5, 0, true},
      {"channels past the count ignored", {7, 0, 0, 0, 0}, {7, 99, 0, 0, 0}, 1, 0, true},
      {"tolerance 1 admits a difference of 2", {10, 0, 0, 0, 0}, {12, 0, 0, 0, 0}, 4, 1, true},
      {"tolerance 1 refuses a difference of 3", {10, 0, 0, 0, 0}, {13, 0, 0, 0, 0}, 4, 1, false},
      {"tolerance above 255 acts as 255", {0, 0, 0, 0, 0}, {255, 255, 255, 255, 0}, 4, 300,
       true},
      {"sum over channels", {0, 0, 0, 0, 0}, {40, 40, 40, 0, 0}, 3, 32, false},
      {"sum within the limit", {0, 0, 0, 0, 0}, {36, 36, 36, 0, 0}, 3, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(color_within_tolerance(c.a.data(), c.b.data(), c.channels, c.tolerance),
              c.expected);
  }
}

}  // namespace
}  // namespace kestro
