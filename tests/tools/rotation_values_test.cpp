// The document turned by any angle against a model of the inverse map and the bilinear read,
// on a layer whose pixels all differ, at opposite angles: a turn in the wrong sense lands
// every pixel elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/geometry_fixtures.h"
#include "tools/document_rotation.h"

namespace kestro {
namespace {

// The pixel of the turned canvas at (X, Y) for an RGBA source of w x h at the origin, or
// transparent where the inverse map leaves the source.
std::array<int, 4> rotation_model_pixel(const PixelBuffer& source, double angle, int X, int Y) {
  const int w = source.width(), h = source.height();
  const double rad = angle * std::numbers::pi / 180.0;
  const int nw = std::max(1, int(std::lround(w * std::fabs(std::cos(rad)) + h * std::fabs(std::sin(rad)))));
  const int nh = std::max(1, int(std::lround(w * std::fabs(std::sin(rad)) + h * std::fabs(std::cos(rad)))));
  const double rx = std::floor((w - nw) * 0.5), ry = std::floor((h - nh) * 0.5);
  // The content turns clockwise on screen by the angle (y down): a canvas point comes from
  // the source point turned back, counter-clockwise, about the centre.
  const double cx = rx + nw * 0.5, cy = ry + nh * 0.5;
  const double u = X + 0.5 - nw * 0.5, v = Y + 0.5 - nh * 0.5;
  const double qx = cx + u * std::cos(rad) + v * std::sin(rad);
  const double qy = cy - u * std::sin(rad) + v * std::cos(rad);
  if (qx < 0 || qy < 0 || qx >= w || qy >= h) return {0, 0, 0, 0};
  const auto axis = [](double q, int n, int& a0, int& a1, double& f) {
    a0 = std::clamp(int(std::floor(q - 0.5)), 0, n - 1);
    f = std::clamp(q - 0.5 - a0, 0.0, 1.0);
    a1 = std::min(a0 + 1, n - 1);
  };
  int x0, x1, y0, y1;
  double fx, fy;
  axis(qx, w, x0, x1, fx);
  axis(qy, h, y0, y1, fy);
  std::array<int, 4> out{};
  for (int c = 0; c < 4; ++c) {
    const double top = source.pixel(x0, y0)[c] * (1 - fx) + source.pixel(x1, y0)[c] * fx;
    const double bottom = source.pixel(x0, y1)[c] * (1 - fx) + source.pixel(x1, y1)[c] * fx;
    out[std::size_t(c)] = std::clamp(int(std::lround(top * (1 - fy) + bottom * fy)), 0, 255);
  }
  return out;
}

TEST(RotationValues, TurnedLayersMatchTheInverseMapModel) {
  for (const double angle : {30.0, -30.0, 123.0, -71.5, 200.0}) {
    SCOPED_TRACE(angle);
    const int w = 31, h = 23;
    Document document(w, h, PixelFormat::rgba8());
    Layer layer = test::patterned_layer(1, {0, 0, w, h});
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) layer.pixels().pixel(x, y)[3] = std::uint8_t(80 + (x * 5 + y * 3) % 176);
    }
    const PixelBuffer source = layer.pixels();
    document.add_layer(layer);
    ASSERT_TRUE(rotate_document_arbitrary(document, angle, {0, 0, 0, 0}));
    const Layer& turned = *document.find_layer(1);
    const Rect b = turned.bounds();
    int wrong = 0;
    for (int Y = 0; Y < document.height(); ++Y) {
      for (int X = 0; X < document.width(); ++X) {
        const std::array<int, 4> want = rotation_model_pixel(source, angle, X, Y);
        std::array<int, 4> got{};
        if (b.contains(X, Y)) {
          const std::uint8_t* p = turned.pixels().pixel(X - b.x, Y - b.y);
          got = {p[0], p[1], p[2], p[3]};
        }
        bool near = true;
        for (int c = 0; c < 4; ++c) near = near && std::abs(got[std::size_t(c)] - want[std::size_t(c)]) <= 1;
        if (!near && ++wrong <= 4) ADD_FAILURE() << "canvas pixel " << X << "," << Y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Worked: a quarter turn of a 4 x 2 canvas is clockwise on screen. The new canvas is 2 x 4;
// its top row holds the old left column read upwards.
TEST(RotationValues, QuarterTurnIsClockwiseOnScreen) {
  Document document(4, 2, PixelFormat::rgba8());
  PixelBuffer pixels(4, 2, PixelFormat::rgba8());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = std::uint8_t(10 * x + 100 * y), p[3] = 255;
    }
  }
  Layer layer(1, "L", std::move(pixels));
  layer.set_bounds({0, 0, 4, 2});
  document.add_layer(std::move(layer));
  ASSERT_TRUE(rotate_document_arbitrary(document, 90.0, {0, 0, 0, 0}));
  ASSERT_EQ(document.width(), 2);
  ASSERT_EQ(document.height(), 4);
  const Layer& turned = *document.find_layer(1);
  const auto red = [&](int x, int y) {
    const Rect b = turned.bounds();
    return int(turned.pixels().pixel(x - b.x, y - b.y)[0]);
  };
  EXPECT_EQ(red(0, 0), 100);  // old (0, 1)
  EXPECT_EQ(red(1, 0), 0);    // old (0, 0): the top-left corner went to the top right
  EXPECT_EQ(red(1, 3), 30);   // old (3, 0)
  EXPECT_EQ(red(0, 3), 130);  // old (3, 1)
}

}  // namespace
}  // namespace kestro
