// Tests of the display render: sizes, content, hidden layers and bad arguments.
#include "editor/display_rendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kestro {
namespace {

// Builds one-layer RGBA documents of a uniform colour and renders them through render_document,
// comparing the returned sizes and bytes with known values. Valid calls pass through a helper that
// turns the raw result into an owning struct, so assertions run after the buffer is freed. The
// bad-argument test calls render_document directly, because it needs to pass null outputs.
Document document_with_layer(int width, int height, std::uint8_t alpha) {
  Document document(width, height, PixelFormat::rgba8());
  PixelBuffer pixels(width, height, PixelFormat::rgba8());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = 200;
      p[3] = alpha;
    }
  }
  document.add_pixel_layer("layer", std::move(pixels));
  return document;
}

struct Rendered {
  int width = 0;
  int height = 0;
  std::size_t length = 0;
  std::vector<std::uint8_t> bytes;
};

// The result is released with std::free, so its bytes are copied out first.
Rendered render(const Document& document, int max_side) {
  Rendered r;
  std::uint8_t* bytes = render_document(document, max_side, &r.width, &r.height, &r.length);
  r.bytes.assign(bytes, bytes + r.length);
  std::free(bytes);
  return r;
}

TEST(DisplayRendering, ScalesDownToTheLongestSide) {
  struct Case {
    int width, height, max_side, expected_width, expected_height;
  };
  // 3000 x 1000 at limit 300 scales by 0.1 to 300 x 100; 1000 x 1 at 10 would give a height of
  // 0.01, which stays 1. Limit 0 means full size, and a larger limit never enlarges.
  const Case cases[] = {{3000, 1000, 300, 300, 100},
                        {1000, 1, 10, 10, 1},
                        {40, 20, 0, 40, 20},
                        {40, 20, 40, 40, 20},
                        {40, 20, 100, 40, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                 std::to_string(c.max_side));
    const Rendered r = render(document_with_layer(c.width, c.height, 255), c.max_side);
    EXPECT_EQ(r.width, c.expected_width);
    EXPECT_EQ(r.height, c.expected_height);
    // Stops here on a wrong length, since the checks below index into the bytes.
    ASSERT_EQ(r.length, static_cast<std::size_t>(c.expected_width * c.expected_height * 4));
    EXPECT_EQ(r.bytes[0], 200);
    EXPECT_EQ(r.bytes[3], 255);
  }
}

TEST(DisplayRendering, CoverageBecomesAlphaAndHiddenLayersLeaveNothing) {
  const Rendered half = render(document_with_layer(2, 2, 128), 0);
  // Colour is not premultiplied: that would give about 100 here.
  EXPECT_EQ(half.bytes[0], 200);
  EXPECT_EQ(half.bytes[3], 128);

  Document hidden = document_with_layer(3, 2, 255);
  hidden.layers().front().set_visible(false);
  for (std::uint8_t byte : render(hidden, 0).bytes) EXPECT_EQ(byte, 0);
}

TEST(DisplayRendering, RefusesBadArguments) {
  const Document document = document_with_layer(2, 2, 255);
  int width = 0;
  int height = 0;
  std::size_t length = 0;
  // Yields an empty string when the render succeeds, so a missing refusal fails the comparison.
  const auto message = [&](int max_side, int* w, int* h, std::size_t* len) {
    try {
      std::free(render_document(document, max_side, w, h, len));
      return std::string();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(message(-1, &width, &height, &length), "渲染参数无效。");
  // Limit 0 is valid, so only the null pointer can cause this refusal.
  EXPECT_EQ(message(0, nullptr, &height, &length), "渲染参数无效。");
  EXPECT_EQ(message(0, &width, &height, nullptr), "渲染参数无效。");
}

}  // namespace
}  // namespace kestro
