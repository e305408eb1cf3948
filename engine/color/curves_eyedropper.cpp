// Channel curves from eyedropper samples.
#include "color/curves_eyedropper.h"

#include <algorithm>
#include <array>

namespace kestro {

namespace {

std::vector<CurveControlPoint> channel_curve(int black_sample, bool has_black, int gray_sample,
                                             bool has_gray, int white_sample, bool has_white) {
  // Capping black at 254 leaves room for white at black + 1, and keeping white at 1 or more leaves
  // room for black at 0.
  int black = has_black ? std::min(black_sample, 254) : 0;
  int white = has_white ? std::max(white_sample, 1) : 255;
  if (black >= white) {
    if (has_black) {
      // A black sample wins over a conflicting white one: black 200 with white 150 moves white to
      // 201.
      white = black + 1;
    } else {
      black = white - 1;
    }
  }
  std::vector<CurveControlPoint> points{{black, 0}, {white, 255}};
  // Gray needs a free level strictly between the ends, which also keeps the clamp bounds in order.
  // With black 10 and white 12, a gray sample of 200 is placed at 11.
  if (has_gray && white - black > 1) {
    points.push_back({std::clamp(gray_sample, black + 1, white - 1), 128});
  }
  return normalized_curve_control_points(std::move(points));
}

}  // namespace

CurvesAdjustment curves_adjustment_from_eyedropper_samples(const CurvesEyedropperSamples& s) {
  CurvesAdjustment curves;
  curves.red = channel_curve(s.black.r, s.has_black, s.gray.r, s.has_gray, s.white.r,
                             s.has_white);
  curves.green = channel_curve(s.black.g, s.has_black, s.gray.g, s.has_gray, s.white.g,
                               s.has_white);
  curves.blue = channel_curve(s.black.b, s.has_black, s.gray.b, s.has_gray, s.white.b,
                              s.has_white);
  return curves;
}

}  // namespace kestro
