// Tests of painting layer masks with "stroke" and "target" "mask", sent as a host sends them.
#include "editor/mask_painting.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_editor.h"

namespace kestro {
namespace {

using test::HostEditor;

// Gives the first layer a mask over `bounds` filled with `value`, outside it `outside`.
void set_mask(HostEditor& host, Rect bounds, std::uint8_t value, std::uint8_t outside) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  mask.pixels.clear(value);
  mask.default_color = outside;
  host.layer().set_mask(mask);
}

std::uint8_t mask_at(HostEditor& host, int x, int y) {
  const LayerMask& mask = *std::as_const(host.layer()).mask();
  return *mask.pixels.pixel(x - mask.bounds.x, y - mask.bounds.y);
}

std::string mask_stroke_at(int x, int y, const std::string& members) {
  return R"({"op":"stroke","target":"mask","points":[{"x":)" + std::to_string(x) + R"(,"y":)" +
         std::to_string(y) + "}]," + members + "}";
}

TEST(MaskPainting, DabsCompoundTowardsTheBrushLuminance) {
  HostEditor host(30, 30);
  set_mask(host, {0, 0, 30, 30}, 0, 0);
  const std::string white_half = R"("color":"#ffffff","opacity":0.5,"size":6)";
  ASSERT_EQ(host.send(mask_stroke_at(10, 10, white_half)), "");
  EXPECT_EQ(mask_at(host, 10, 10), 128);
  ASSERT_EQ(host.send(mask_stroke_at(10, 10, white_half)), "");
  EXPECT_EQ(mask_at(host, 10, 10), 192);
  EXPECT_EQ(mask_at(host, 14, 10), 0);  // outside the dab

  // Within one stroke too: a second dab on the same place compounds, unlike a clone stroke.
  HostEditor twice(30, 30);
  set_mask(twice, {0, 0, 30, 30}, 0, 0);
  ASSERT_EQ(twice.send(R"({"op":"stroke","target":"mask","points":[{"x":10,"y":10},{"x":10,"y":10}],)" +
                       white_half + "}"),
            "");
  EXPECT_EQ(mask_at(twice, 10, 10), 192);
}

TEST(MaskPainting, BrushColourAndEraseSetTheValue) {
  struct Case {
    const char* members;
    std::uint8_t start, expected;
  };
  const Case cases[] = {
      {R"("color":"#ffffff")", 0, 255},
      {R"("color":"#000000")", 255, 0},
      {R"("color":"#ffffff","erase":true)", 255, 0},
      {R"("color":"#808080")", 255, 128},
      {R"("color":"#ff0000")", 0, 76},  // 0.299 x 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    HostEditor host(30, 30);
    set_mask(host, {0, 0, 30, 30}, c.start, 0);
    ASSERT_EQ(host.send(mask_stroke_at(15, 15, c.members)), "");
    EXPECT_EQ(mask_at(host, 15, 15), c.expected);
    EXPECT_EQ(mask_at(host, 20, 21), c.start);
  }
}

TEST(MaskPainting, PaintsOnlyInsideTheMaskBounds) {
  HostEditor host(60, 40);
  set_mask(host, {10, 10, 20, 20}, 0, 0);
  const LayerMask before = *std::as_const(host.layer()).mask();
  ASSERT_EQ(host.send(mask_stroke_at(45, 20, R"("color":"#ffffff","size":20)")), "");
  EXPECT_EQ(kestro::test::stored_bytes(std::as_const(host.layer()).mask()->pixels), kestro::test::stored_bytes(before.pixels));
  EXPECT_EQ(std::as_const(host.layer()).mask()->bounds, before.bounds);

  // A dab across the right edge paints the part inside.
  ASSERT_EQ(host.send(mask_stroke_at(30, 20, R"("color":"#ffffff","size":10)")), "");
  EXPECT_EQ(mask_at(host, 29, 20), 255);
  EXPECT_EQ(std::as_const(host.layer()).mask()->bounds, (Rect{10, 10, 20, 20}));
}

TEST(MaskPainting, AMaskWithoutPixelsBecomesCanvasSizedFirst) {
  HostEditor host(40, 30);
  LayerMask mask;
  mask.pixels = PixelBuffer(0, 0, PixelFormat::gray8());
  mask.default_color = 255;
  host.layer().set_mask(mask);
  ASSERT_EQ(host.send(mask_stroke_at(5, 5, R"("size":4)")), "");
  const LayerMask& painted = *std::as_const(host.layer()).mask();
  EXPECT_EQ(painted.bounds, (Rect{0, 0, 40, 30}));
  EXPECT_EQ(mask_at(host, 5, 5), 0);
  EXPECT_EQ(mask_at(host, 39, 29), 255);
}

TEST(MaskPainting, LocksAndMissingMasks) {
  HostEditor host(20, 20);
  const std::string stroke = mask_stroke_at(5, 5, R"("color":"#ffffff")");
  EXPECT_EQ(host.send(stroke), "请先添加图层蒙版。");
  set_mask(host, {0, 0, 20, 20}, 0, 0);
  // Locked image pixels refuse painting the pixels, not the mask.
  host.layer().set_lock_flags(2);
  EXPECT_EQ(host.send(R"({"op":"stroke","points":[{"x":5,"y":5}]})"), "图层像素已锁定。");
  ASSERT_EQ(host.send(stroke), "");
  EXPECT_EQ(mask_at(host, 5, 5), 255);
  host.layer().set_lock_flags(7);
  EXPECT_EQ(host.send(stroke), "图层已锁定。");
}

TEST(MaskPainting, AStrokeFarBeyondTheCanvasPaintsOnlyWhereItCrosses) {
  // 100,000 points swinging 60,000 pixels either side of a small mask: only the dabs near the
  // mask are visited, the rest cost nothing.
  HostEditor host(20, 20);
  set_mask(host, {0, 0, 20, 20}, 0, 0);
  std::string command = R"({"op":"stroke","target":"mask","color":"#ffffff","size":1,"points":[)";
  for (int i = 0; i < 100000; ++i) {
    command += (i ? "," : "") + std::string(R"({"x":)") + (i % 2 ? "60000" : "-60000") + R"(,"y":10.5})";
  }
  ASSERT_EQ(host.send(command + "]}"), "");
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(mask_at(host, x, 10), 255) << x;
    EXPECT_EQ(mask_at(host, x, 9), 0) << x;
  }
}

}  // namespace
}  // namespace kestro
