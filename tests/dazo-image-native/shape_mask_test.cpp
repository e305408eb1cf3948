// Tests of the shape masks: their SVG text, the rendered masks and the merge into alpha.
#include "shape_mask.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <vector>

#include "image_fixture.h"

namespace dazo::image {
namespace {

// Checks shape masks in three stages: the SVG text built for a shape, the one-band image rendered
// from it, and the merge of a mask into an image's alpha. The text test fills this template and
// compares whole documents, while the other two start the library, read pixels back through one
// helper and compare single bytes.
constexpr char kSvgOpen[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%W\" height=\"%H\" viewBox=\"0 0 %W %H\">"
    "<rect width=\"100%\" height=\"100%\" fill=\"black\"/>";

// Each search restarts at the beginning, so a value containing its own placeholder would loop
// forever; plain numbers cannot. The 100% sizes survive because a quote follows their percent
// sign.
std::string svg_document(const std::string& width, const std::string& height, const std::string& shape) {
  std::string text = kSvgOpen;
  for (const auto& [key, value] : {std::pair{std::string("%W"), width}, std::pair{std::string("%H"), height}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, 2, value);
  }
  return text + shape + "</svg>";
}

TEST(ShapeMask, SvgTextDrawsEachShape) {
  struct Case {
    const char* name;
    int width;
    int height;
    int shape;
    // For the round rect, the corner radius as a percentage of the shorter side, held to 0 to 100:
    // on 300 x 200, 25 gives 50 and 150 gives 200.
    int param;
    // Compared as exact text, with at most six significant digits per coordinate. The hexagon's
    // radius is half the shorter side, so at 200 x 100 its right edge is 100 + 50 * cos(30°) =
    // 143.301.
    const char* element;
  };
  const Case cases[] = {
      {"oval", 201, 100, 1, 0, "<ellipse cx=\"100.5\" cy=\"50\" rx=\"100.5\" ry=\"50\" fill=\"white\"/>"},
      {"round rect", 300, 200, 2, 25, "<rect width=\"300\" height=\"200\" rx=\"50\" ry=\"50\" fill=\"white\"/>"},
      {"round rect negative", 300, 200, 2, -20, "<rect width=\"300\" height=\"200\" rx=\"0\" ry=\"0\" fill=\"white\"/>"},
      {"round rect over 100", 300, 200, 2, 150,
       "<rect width=\"300\" height=\"200\" rx=\"200\" ry=\"200\" fill=\"white\"/>"},
      {"round rect fraction", 7, 9, 2, 33, "<rect width=\"7\" height=\"9\" rx=\"2.31\" ry=\"2.31\" fill=\"white\"/>"},
      {"star", 100, 100, 3,
       0,
       "<polygon points=\"99.8438,38.8089 64.4778,35.074 50,2.6009 35.5222,35.074 0.15625,38.8089 "
       "26.5721,62.6171 19.1974,97.3991 50,79.6346 80.8026,97.3991 73.4279,62.6171\" fill=\"white\"/>"},
      {"hexagon", 200, 100, 4, 0,
       "<polygon points=\"143.301,25 143.301,75 100,100 56.6987,75 56.6987,25 100,0\" fill=\"white\"/>"},
      {"triangle", 200, 101, 5, 0, "<polygon points=\"0,101 100,0 200,101\" fill=\"white\"/>"},
      {"rect", 30, 20, 0, 0, "<rect width=\"30\" height=\"20\" fill=\"white\"/>"},
      {"unknown shape", 30, 20, 9, 0, "<rect width=\"30\" height=\"20\" fill=\"white\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape_mask_svg(c.width, c.height, c.shape, c.param),
              svg_document(std::to_string(c.width), std::to_string(c.height), c.element));
  }
}

// Returns the bytes row by row with bands interleaved. The caller owns the buffer libvips returns,
// so it is copied and then freed. A failure gives an empty vector, which the callers' size checks
// catch before they index it.
std::vector<std::uint8_t> mask_pixels(const VipsImageHandle& mask) {
  std::size_t size = 0;
  void* memory = vips_image_write_to_memory(mask.get(), &size);
  EXPECT_NE(memory, nullptr) << vips_error_buffer();
  if (memory == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(memory);
  std::vector<std::uint8_t> pixels(bytes, bytes + size);
  g_free(memory);
  return pixels;
}

TEST(ShapeMask, RenderedMaskIsWhiteInsideAndBlackOutside) {
  struct Point {
    int x;
    int y;
  };
  struct Case {
    const char* name;
    int shape;
    int param;
    std::vector<Point> inside;
    std::vector<Point> outside;
  };
  // A 200 x 100 mask; points are well away from the anti-aliased edges.
  const Case cases[] = {
      {"rect", 0, 0, {{0, 0}, {199, 99}, {100, 50}}, {}},
      {"unknown shape", 7, 0, {{0, 0}, {199, 0}, {0, 99}}, {}},
      {"oval", 1, 0, {{100, 50}, {10, 50}, {100, 5}}, {{2, 2}, {197, 97}, {20, 95}}},
      {"round rect", 2, 40, {{100, 50}, {100, 1}, {1, 50}}, {{1, 1}, {198, 98}, {5, 3}}},
      {"star", 3, 0, {{100, 50}, {100, 10}, {190, 39}}, {{100, 90}, {10, 90}, {190, 5}}},
      {"hexagon", 4, 0, {{100, 50}, {100, 3}, {140, 50}}, {{55, 5}, {145, 95}, {10, 50}, {190, 50}}},
      {"triangle", 5, 0, {{100, 5}, {2, 98}, {197, 98}}, {{5, 5}, {195, 5}, {40, 30}}},
  };
  test::start_library();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VipsImageHandle mask = mask_from_svg(200, 100, c.shape, c.param);
    ASSERT_EQ(mask.width(), 200);
    ASSERT_EQ(mask.height(), 100);
    ASSERT_EQ(mask.bands(), 1);
    const std::vector<std::uint8_t> pixels = mask_pixels(mask);
    // One byte per pixel puts point (199, 99) at 99 * 200 + 199 = 19999, the last valid index.
    ASSERT_EQ(pixels.size(), 200u * 100u);
    for (const Point& p : c.inside) EXPECT_EQ(pixels[p.y * 200 + p.x], 255) << p.x << "," << p.y;
    for (const Point& p : c.outside) EXPECT_EQ(pixels[p.y * 200 + p.x], 0) << p.x << "," << p.y;
  }
}

// Fills every band with the value, alpha included. The linear step yields floating-point pixels,
// hence the cast back to bytes. Each operation keeps its own reference to its input, so the local
// one can be dropped straight away.
VipsImageHandle constant_image(int bands, double value) {
  VipsImage* black = nullptr;
  EXPECT_EQ(vips_black(&black, 4, 2, "bands", bands, nullptr), 0);
  VipsImage* shifted = nullptr;
  EXPECT_EQ(vips_linear1(black, &shifted, 1.0, value, nullptr), 0);
  g_object_unref(black);
  VipsImage* bytes = nullptr;
  EXPECT_EQ(vips_cast(shifted, &bytes, VIPS_FORMAT_UCHAR, nullptr), 0);
  g_object_unref(shifted);
  // A grey or sRGB interpretation lets the last of two or four bands count as alpha.
  if (bands == 2 || bands == 4) bytes->Type = bands == 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  return VipsImageHandle(bytes);
}

TEST(ShapeMask, MaskJoinsAsAlphaOrScalesAnExistingAlpha) {
  struct Case {
    const char* name;
    int bands;
    double value;
    double mask;
    int expected_bands;
    // An existing alpha is scaled by mask / 255: 200 * 128 / 255 is about 100.4, stored as 100.
    // Without one, the mask value itself becomes the new last band.
    int expected_alpha;
  };
  const Case cases[] = {
      {"rgb gains the mask", 3, 10, 128, 4, 128},
      {"grey gains the mask", 1, 10, 128, 2, 128},
      {"rgba alpha times mask", 4, 200, 128, 4, 100},
      {"grey alpha times mask", 2, 100, 200, 2, 78},
  };
  test::start_library();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VipsImageHandle merged = with_alpha_mask(constant_image(c.bands, c.value), constant_image(1, c.mask));
    ASSERT_EQ(merged.bands(), c.expected_bands);
    const std::vector<std::uint8_t> pixels = mask_pixels(merged);
    ASSERT_EQ(pixels.size(), 8u * c.expected_bands);
    EXPECT_EQ(pixels[c.expected_bands - 1], c.expected_alpha);
    // The mask changes alpha only, so the first colour band keeps its value.
    EXPECT_EQ(pixels[0], static_cast<int>(c.value));
  }
}

}  // namespace
}  // namespace dazo::image
