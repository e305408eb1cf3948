// Tests of a text origin's moves along its y axis and of taking them back exactly.
#include "psd/text/text_origin_shift.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace kestro::psd {
namespace {

double shifted_by_all(double v, const std::vector<double>& distances, double axis) {
  for (const double distance : distances) v = text_origin_shifted(v, distance, axis);
  return v;
}

// Each coordinate a written file holds is taken back to one that the writer's moves carry onto
// it again, where subtracting the moves lands a step off. masks.psd resized 642 x 1512, cropped
// and resized 555 x 717: "text replaced" was written at ty -204.6146755085793 after moves by its
// inset 3.65625 and its baseline 22 along d 2.2476675429794084; subtracting them and moving again
// wrote -204.61467550857924.
TEST(TextOriginShift, MovesAreTakenBackToACoordinateTheWriterCarriesOntoTheFileAgain) {
  struct Case {
    const char* name;
    double moved;
    std::vector<double> distances;
    double axis;
  };
  const Case cases[] = {
      {"masks.psd text replaced, ty", -204.6146755085793, {3.65625, 22.0}, 2.2476675429794084},
      {"a baseline alone", 1010.6271693794007, {22.0}, 2.2476675429794084},
      {"turned by 30 degrees, tx", 536.65651455355737, {2.328125, 14.0}, -0.99999999999999989},
      {"turned by 30 degrees, ty", 293.32321149442959, {2.328125, 14.0}, 1.7320508075688774},
      {"no move along this axis", 13.733418367346939, {3.65625, 22.0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double back = text_origin_before_shifts(c.moved, c.distances, c.axis);
    EXPECT_EQ(shifted_by_all(back, c.distances, c.axis), c.moved);
  }
  // The worked case: plain subtraction is a step off.
  double subtracted = -204.6146755085793;
  for (const double distance : {22.0, 3.65625}) subtracted -= distance * 2.2476675429794084;
  EXPECT_EQ(shifted_by_all(subtracted, {3.65625, 22.0}, 2.2476675429794084), -204.61467550857924);
}

// A coordinate of a coarser binade reaches every other number of the finer one only: the
// nearest reachable one is taken, and from then on every cycle gives the same number.
TEST(TextOriginShift, AnUnreachableCoordinateSettlesAfterOneCycle) {
  // 250 - -8.25 lies above 256, where doubles are twice as far apart as at 250.
  const std::vector<double> distances = {-8.25};
  const double axis = 1.0;
  int unreachable = 0;
  for (double moved = 250.0; moved < 250.0 + 64 * std::ldexp(1.0, -45); moved = std::nextafter(moved, 300.0)) {
    const double back = text_origin_before_shifts(moved, distances, axis);
    const double written = shifted_by_all(back, distances, axis);
    if (written != moved) {
      ++unreachable;
      EXPECT_EQ(std::fabs(written - moved), std::ldexp(1.0, -45)) << moved;
    }
    EXPECT_EQ(shifted_by_all(text_origin_before_shifts(written, distances, axis), distances, axis), written);
  }
  EXPECT_GT(unreachable, 0);
}

}  // namespace
}  // namespace kestro::psd
